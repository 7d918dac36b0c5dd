/*
 * Opens the library's environment when the user count leaves zero and closes it when the count
 * returns there. A failed open throws before the count is raised.
 */
#include "environment_use.h"

#include <morva.h>

#include "library_error.h"

namespace morva::python {
namespace {

int userCount = 0;

} // namespace

EnvironmentUse::EnvironmentUse(const std::string &settings)
{
    if (userCount == 0)
        check(mv_env_open(settings.c_str()), "opening the library's environment");
    ++userCount;
}

EnvironmentUse::~EnvironmentUse()
{
    if (--userCount == 0)
        mv_env_close();
}

int EnvironmentUse::users()
{
    return userCount;
}

} // namespace morva::python
