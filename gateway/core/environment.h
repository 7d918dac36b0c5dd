// The process-wide environment: started platform parts, where logs go, the
// registry of named objects and loggers, the configuration store and the
// scheme repository name.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "core/configuration.h"
#include "core/registry.h"
#include "morva.h"

namespace morva {

// Which sink the loggers of new categories get.
enum class LogType { StdErr = 1, W6 = 2 };

// Thread rule: open and close run while no other library call runs; the
// registry is guarded by the environment's recursive lock; the
// configuration and the flags are read without a lock.
class Environment : public ILoggerFactory {
public:
    // Null while no environment is open.
    static Environment *current();

    // mv_env_open: MV_ERR_OK, MV_ERR_INCORRECTSTATE when one is open,
    // MV_ERR_INVALIDARGUMENT for a faulty settings string, MV_ERR_INTERNAL
    // when a platform part does not start.  A failed open leaves nothing
    // open, also none of the platform parts it started.
    static uint32_t open(const char *settings);
    // mv_env_close; objects the client left alive are not destroyed.
    static uint32_t close();

    Registry &registry() { return registry_; }
    std::recursive_mutex &lock() { return registry_.lock(); }
    Configuration &configuration() { return configuration_; }

    bool mqStarted() const { return mqStarted_; }
    bool replStarted() const { return replStarted_; }
    bool mainLogOpen() const { return mainLogOpen_; }
    const std::string &schemeRepository() const { return schemeRepository_; }
    LogType logType() const { return logType_; }
    const std::string &logName() const { return logName_; }

    // The logger of the environment's own messages ("morva.env", a null
    // logger).
    mv_logger_t *envLogger() const { return envLogger_; }
    // The target of mv_log_*: the user logger, or when none is set the
    // logger of "morva.user", which then becomes the user logger; null when
    // an object holds that name.
    mv_logger_t *userLogger();
    // Releases the current user logger and makes `logger` (may be null, need
    // not be registered) the user logger.
    void setUserLogger(mv_logger_t *logger);

    // Releases one reference and deletes the logger with its last one.  The
    // environment logger and the user logger are deleted by close only, so
    // a client that releases them once too often cannot pull them from
    // under the environment.
    uint32_t releaseLogger(mv_logger_t *logger);

    mv_logger_t *makeDefaultLogger(const std::string &category) override;

    static constexpr const char *kDefaultSchemeRepository = "DERIX_MSGSCHEMA";

private:
    Environment();
    ~Environment() override;
    Environment(const Environment &) = delete;
    Environment &operator=(const Environment &) = delete;

    uint32_t start(const std::string &settings);
    void setUpLogging(const std::string &logSetting);
    void loadDefaultConfiguration();
    void readSchemeRepository();
    void stopPlatform();
    static void destroy();

    static std::atomic<Environment *> current_;

    Registry registry_{*this};
    Configuration configuration_;
    bool mqStarted_ = false;
    bool replStarted_ = false;
    bool mainLogOpen_ = false;
    mv_logger_t *envLogger_ = nullptr;
    mv_logger_t *userLogger_ = nullptr;
    LogType logType_ = LogType::StdErr;
    std::string logName_ = "w6syslog";
    std::string schemeRepository_ = kDefaultSchemeRepository;
};

} // namespace morva
