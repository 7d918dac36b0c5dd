// The library's process-wide environment, open while any session of the
// package needs it.  Counted under the GIL: mv_env_open and mv_env_close
// take no lock of their own, and the count only reaches zero when no
// session is left to make library calls.
#pragma once

#include <string>

namespace morva::python {

class EnvironmentUse {
public:
    // Opens the environment with `settings` for the first user; later users
    // share it, whatever settings they give.
    explicit EnvironmentUse(const std::string &settings);
    ~EnvironmentUse();
    EnvironmentUse(const EnvironmentUse &) = delete;
    EnvironmentUse &operator=(const EnvironmentUse &) = delete;

    // Users right now, for the tests that check nothing is left open.
    static int users();
};

} // namespace morva::python
