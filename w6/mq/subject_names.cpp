/*
 * Checks subject names and builds service addresses; a subject is valid when each of its
 * dot-separated tokens is.
 */
#include "mq/subject_names.h"

namespace w6::mq {

bool validToken(std::string_view token)
{
    if (token.empty() || token.size() > 200)
        return false;
    for (char c : token) {
        // Bytes beyond ASCII fail whether char is signed or not: they are either negative or above
        // '~'.
        if (c <= ' ' || c > '~' || c == '.' || c == '*' || c == '>')
            return false;
    }
    return true;
}

std::string serviceSubject(std::string_view service)
{
    std::string subject("w6.svc.");
    subject.append(service);
    return subject;
}

} // namespace w6::mq

namespace w6::mq {

bool validSubject(std::string_view subject)
{
    if (subject.empty() || subject.size() > 1000)
        return false;
    size_t start = 0;
    for (;;) {
        size_t dot = subject.find('.', start);
        // "a..b" yields an empty token here and is refused.
        std::string_view token = subject.substr(start, dot == std::string_view::npos ? dot : dot - start);
        if (!validToken(token))
            return false;
        if (dot == std::string_view::npos)
            return true;
        start = dot + 1;
    }
}

} // namespace w6::mq
