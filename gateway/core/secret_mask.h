// Texts that may carry a password, made fit for a log line or an error.
#pragma once

#include <string>

namespace morva {

// `text` with the value of every "local_pass=" and "PASSWORD=" item
// replaced by "*****".  An item counts wherever such a key follows a ';' or
// opens the text, inside quotes or not: a quote in an earlier value must not
// be able to hide a password from the mask, so this masks more than a
// settings parser would read as the password rather than less.  A value runs
// to the next ';' outside double quotes; with a quote left open it runs to
// the end of the text.
std::string maskSecrets(const std::string &text);

} // namespace morva
