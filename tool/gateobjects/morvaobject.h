// Base of every wrapper of a library object: holds a reference to the
// environment for as long as the wrapper lives, and the object's URL.
#pragma once

#include "morvaenv.h"

#include <string>

namespace glintor {

class tMorvaObject {
public:
    explicit tMorvaObject(std::string url);
    virtual ~tMorvaObject() = default;
    tMorvaObject(const tMorvaObject &) = delete;
    tMorvaObject &operator=(const tMorvaObject &) = delete;

    // The library state (MV_STATE_*), or -1 without a library object.
    virtual int GetState() { return -1; }
    // The URL's scheme: the text before the first "://", empty without one.
    std::string GetProtocol() const;

    const std::string &Url() const { return url_; }

private:
    // Declared first: the environment opens before, and closes after, the
    // subclass's handle.
    tMorvaEnv::Reference env_;
    std::string url_;
};

} // namespace glintor
