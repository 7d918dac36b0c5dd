// What a datastream refused of what a writer put into its stream: records,
// notices and schemes that do not fit.  Refusing keeps every reader going;
// counting them, with the first reason, lets an operator see that somebody
// writes what the feed never would.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace w6::repl {

class RefusedInput {
public:
    // One message at `sequence` refused for `why`.
    void refuse(uint64_t sequence, std::string_view why);
    uint64_t count() const { return count_; }
    // "message N: <why>" of the first refusal; empty when there was none.
    const std::string &first() const { return first_; }

private:
    uint64_t count_ = 0;
    std::string first_;
};

} // namespace w6::repl
