// Whether anything answers at the host and port of a connection URL: the
// difference between a router that is not there (or a wrong port) and one
// that is there but refused us.
#pragma once

#include <optional>
#include <string>

namespace morva::cli {

// "HOST:PORT: <why>" when a TCP connection to the URL's host and port is
// refused, unreachable or not taken within a second; nullopt when one is
// taken, or when the URL names no host and port to try.
std::optional<std::string> noServiceAnswers(const std::string &url);

} // namespace morva::cli
