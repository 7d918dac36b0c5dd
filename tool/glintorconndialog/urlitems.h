// The "key=value" items of a connection address ("w6tcp://host:port;a=1;
// b=2"), read and set one key at a time, for the connect dialog's fields.
// Items follow the first ';' behind "://"; a ';' inside double quotes
// separates nothing.
#pragma once

#include <string>
#include <string_view>

namespace glintor {

// The value of the last item `key` (quotes taken off), empty without one.
std::string UrlItem(std::string_view url, std::string_view key);

// The address with every item `key` taken out and, when `value` is not
// empty, one `key=value` added at the end (quoted when it holds ';').
// Throws std::invalid_argument for a value that holds ';' and '"', which
// an address cannot carry.
std::string WithUrlItem(std::string_view url, std::string_view key, const std::string &value);

// The address without the items that carry a secret (local_pass,
// PASSWORD, password, token), for what the tool keeps on disk: a password
// belongs in a password file, not in a history or a session.
std::string WithoutSecrets(std::string_view url);

} // namespace glintor
