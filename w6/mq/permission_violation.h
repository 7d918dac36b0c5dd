// What the router said when it refused a subject to this user.  nats-server
// answers a denied publish or subscription with an error line that names
// the subject ("Permissions Violation for Publish to \"...\""); the client
// library keeps it as the connection's last error and reports it without a
// subscription, so the platform reads the subject to find whom it concerns.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nats/nats.h>

namespace w6::mq {

struct PermissionViolation {
    bool subscription = false; // a denied subscription, else a denied publish
    std::string subject;
};

// The violation an error text tells of; none for any other text.
std::optional<PermissionViolation> parsePermissionViolation(std::string_view text);

// The connection's last error when it is a violation.
std::optional<PermissionViolation> lastPermissionViolation(natsConnection *nc);

// Whether a request that got no answer was refused instead: the router
// denied this user the JetStream API or the inbox its answers come to.
bool requestDenied(natsConnection *nc);

} // namespace w6::mq
