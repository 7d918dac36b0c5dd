/*
 * Extracts the refused subject from the router's error text and judges from it whether an
 * unanswered request was really denied. The connection's last error is the only source, so a later
 * error hides an earlier violation.
 */
#include "mq/permission_violation.h"

namespace w6::mq {

std::optional<PermissionViolation> parsePermissionViolation(std::string_view text)
{
    constexpr std::string_view kMark = "Permissions Violation for ";
    size_t at = text.find(kMark);
    if (at == std::string_view::npos)
        return std::nullopt;
    std::string_view rest = text.substr(at + kMark.size());
    PermissionViolation violation;
    if (rest.starts_with("Subscription to "))
        violation.subscription = true;
    else if (!rest.starts_with("Publish to "))
        return std::nullopt;
    size_t open = rest.find('"');
    // The subject is what stands between the first two quotes: Publish to "a.b" yields a.b. A
    // missing quote or an empty subject yields no violation.
    size_t close = open == std::string_view::npos ? open : rest.find('"', open + 1);
    if (close == std::string_view::npos || close == open + 1)
        return std::nullopt;
    violation.subject.assign(rest.substr(open + 1, close - open - 1));
    return violation;
}

std::optional<PermissionViolation> lastPermissionViolation(natsConnection *nc)
{
    const char *text = nullptr;
    if (nc == nullptr || natsConnection_GetLastError(nc, &text) != NATS_NOT_PERMITTED || text == nullptr)
        return std::nullopt;
    return parsePermissionViolation(text);
}

bool requestDenied(natsConnection *nc)
{
    std::optional<PermissionViolation> violation = lastPermissionViolation(nc);
    if (!violation)
        return false;
    std::string_view subject = violation->subject;
    // These prefixes cover the JetStream requests and the inboxes for their answers; a refusal of
    // another subject does not count.
    return subject.starts_with("$JS.API.") || subject.starts_with("_INBOX.");
}

} // namespace w6::mq
