/*
 * Builds the settings text that logs a connection in. A value that cannot be quoted or a password
 * that cannot be read ends in a usage failure instead of a partial text.
 */
#include "secrets.h"

#include "failure.h"

namespace morva::cli {
namespace {

// The settings item value, quoted where it must be.
std::string itemValue(const std::string &name, const std::string &value)
{
    std::optional<std::string> carried = common::settingsValue(value);
    if (!carried)
        throw Failure(kExitUsage, "the " + name + " holds both ';' and '\"', which a connect string cannot carry");
    return *carried;
}

} // namespace

std::string credentialSettings(const std::string &user, const std::string &passwordFile)
{
    std::string password;
    std::string error;
    if (!common::readPassword(passwordFile, password, error))
        throw Failure(kExitUsage, "--password-file: " + error);
    std::string settings;
    if (!user.empty())
        settings += "user=" + itemValue("user name", user) + ";";
    // An empty value adds no item, so with neither a user nor a password the result is empty.
    if (!password.empty())
        settings += "PASSWORD=" + itemValue("password", password) + ";";
    return settings;
}

} // namespace morva::cli
