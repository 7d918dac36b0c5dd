// Subjects of the platform on the NATS server.  Every name that comes from a
// caller or a peer is checked here before it becomes part of a subject, so
// that no name can widen a subscription (wildcards) or split into tokens.
#pragma once

#include <string>
#include <string_view>

namespace w6::mq {

// One subject token: 1..200 printable ASCII characters without '.', '*',
// '>' or space.
bool validToken(std::string_view token);

// The subject a service named `service` listens on.
std::string serviceSubject(std::string_view service);

// The subjects of the feed's login service.
inline constexpr const char *kLoginSubject = "w6.sys.login";
inline constexpr const char *kLogoutSubject = "w6.sys.logout";

} // namespace w6::mq

namespace w6::mq {

// A subject to publish to: valid tokens joined by '.', no wildcard.
bool validSubject(std::string_view subject);

} // namespace w6::mq
