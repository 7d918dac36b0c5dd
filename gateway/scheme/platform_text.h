// Owns a text that the platform's allocating formatter returned.
#pragma once

#include "w6sys.h"

namespace morva {

class PlatformText {
public:
    PlatformText() = default;
    ~PlatformText()
    {
        if (text_)
            W6SysFreePrintfMemory(text_);
    }
    PlatformText(const PlatformText &) = delete;
    PlatformText &operator=(const PlatformText &) = delete;

    char **receiver() { return &text_; }
    const char *get() const { return text_ ? text_ : ""; }

private:
    char *text_ = nullptr;
};

} // namespace morva
