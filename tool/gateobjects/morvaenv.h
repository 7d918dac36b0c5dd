// The library environment, open exactly while at least one wrapper holds a
// reference to it: the first reference opens it with the program's settings
// string, the release of the last one closes it.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace glintor {

class tMorvaEnv {
public:
    // A counted reference; copies count as references of their own.
    using Reference = std::shared_ptr<tMorvaEnv>;

    // The reference to the shared environment, opening it when none exists.
    static Reference Acquire();

    // The settings string handed to mv_env_open: set once at start, before
    // any wrapper exists, and used by every later open.
    static void SetSettings(std::string settings);
    static std::string GetSettings();

    // Number of live references (0 when the environment is closed).
    static uint32_t RefCount();

    ~tMorvaEnv();
    tMorvaEnv(const tMorvaEnv &) = delete;
    tMorvaEnv &operator=(const tMorvaEnv &) = delete;

private:
    tMorvaEnv();
};

} // namespace glintor
