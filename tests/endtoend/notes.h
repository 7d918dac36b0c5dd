// A difference told in words: the first few notes in full, then how many
// more there were.
#pragma once

#include <sstream>
#include <string>

namespace endtoend {

class Notes {
public:
    explicit Notes(size_t limit) : limit_(limit) {}
    void add(const std::string &text)
    {
        if (count_++ < limit_)
            out_ << (count_ == 1 ? "" : "; ") << text;
    }
    // Empty when nothing was noted.
    std::string text() const
    {
        return out_.str() + (count_ > limit_ ? "; " + std::to_string(count_ - limit_) + " more" : "");
    }

private:
    size_t limit_;
    size_t count_ = 0;
    std::ostringstream out_;
};

} // namespace endtoend
