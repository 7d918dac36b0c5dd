#include "security/secure_router.h"

#include <fstream>

namespace security_test {

SecureRouter::SecureRouter(const std::string &dir) : dir_(dir) {}

bool SecureRouter::start(const std::string &config)
{
    std::string path = dir_ + "/router.conf";
    std::ofstream(path) << config;
    return startFile(path);
}

bool SecureRouter::startFile(const std::string &path)
{
    // A port found free may be taken before the server binds it: try again
    // on another.  A plain client cannot tell that a secured server is up,
    // so its log says.
    for (int attempt = 0; attempt < 5; ++attempt) {
        server_ = std::make_unique<morva::test::NatsServer>();
        server_->setExtraArguments({"-c", path});
        if (!server_->spawn())
            return false;
        std::string log;
        bool ended = morva::test::waitUntil([&] {
            log = server_->logText();
            return log.find("Server is ready") != std::string::npos || log.find("[FTL]") != std::string::npos;
        }, std::chrono::seconds(20));
        if (ended && log.find("[FTL]") == std::string::npos)
            return true;
        if (log.find("address already in use") == std::string::npos)
            return false;
    }
    return false;
}

std::string SecureRouter::connectString() const
{
    return "appName=security;host=127.0.0.1;port=" + std::to_string(port()) + ";timeout=5000;maxReconnect=0;";
}

} // namespace security_test
