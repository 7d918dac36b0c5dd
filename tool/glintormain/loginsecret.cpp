/*
 * Holds the login password in one process-wide string and turns it into a connect setting on
 * request.
 */
#include "loginsecret.h"

#include "connect_secrets.h"

#include <stdexcept>

namespace glintor {
namespace {

std::string &password()
{
    static std::string kept;
    return kept;
}

} // namespace

bool LoadLoginPassword(const std::string &passwordFile, std::string &error)
{
    std::string read;
    if (!morva::common::readPassword(passwordFile, read, error))
        return false;
    // Reached only after a successful read, so a failure leaves the password kept before
    // unchanged.
    SetLoginPassword(std::move(read));
    return true;
}

void SetLoginPassword(std::string value)
{
    password() = std::move(value);
}

std::string LoginSettings()
{
    // No password means no PASSWORD setting at all, not one with an empty value.
    if (password().empty())
        return {};
    const std::optional<std::string> value = morva::common::settingsValue(password());
    if (!value)
        throw std::invalid_argument("the password holds both ';' and '\"', which a connect string cannot carry");
    return "PASSWORD=" + *value + ";";
}

} // namespace glintor
