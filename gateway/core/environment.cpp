/*
 * Creates, starts and tears down the single environment of the process. Opening publishes the
 * object, then parses the settings, opens the ini and the main log, chooses the log sink, loads
 * the configuration and starts the requested platform parts. Flags record which parts run, so that
 * a failed start and a normal close can share one stop routine. The registry is given this object
 * as its logger factory, and the sink chosen at start decides what that factory makes.
 */
#include "core/environment.h"

#include <memory>
#include <vector>

#include "core/logger_null.h"
#include "core/logger_stderr.h"
#include "core/logger_w6.h"
#include "core/module_statistics.h"
#include "core/settings.h"
#include "core/w6ini_config_provider.h"
#include "w6repl.h"
#include "w6sys.h"

namespace morva {
namespace {

constexpr uint32_t kSchemeRepositorySize = 2000;

// Any type other than "w6", an empty one included, selects stderr.
LogType logTypeOf(const std::string &type)
{
    return type == "w6" ? LogType::W6 : LogType::StdErr;
}

} // namespace

std::atomic<Environment *> Environment::current_{nullptr};

Environment *Environment::current()
{
    // Pairs with the release store in open: a thread that sees the pointer also sees the
    // constructed object, though start may still be running.
    return current_.load(std::memory_order_acquire);
}

Environment::Environment()
{
    auto envLogger = std::make_unique<LoggerNull>("morva.env");
    auto userLogger = std::make_unique<LoggerNull>("morva.user");
    registry_.setMessageLogger(envLogger.get());
    registry_.registerLogger("morva.env", envLogger.get());
    envLogger_ = envLogger.release();
    registry_.registerLogger("morva.user", userLogger.get());
    userLogger_ = userLogger.release();
}

Environment::~Environment()
{
    // The registry is a member and outlives this body, so it must not keep a pointer to a logger
    // deleted here.
    registry_.setMessageLogger(nullptr);
    // setUserLogger may have made the environment logger the user logger too; deleting both would
    // free it twice.
    if (userLogger_ != envLogger_)
        delete userLogger_;
    delete envLogger_;
}

uint32_t Environment::open(const char *settings)
{
    if (current() != nullptr)
        return MV_ERR_INCORRECTSTATE;
    // Published before start, because destroy and close find the object to clean up through this
    // pointer.
    current_.store(new Environment, std::memory_order_release);
    try {
        uint32_t code = current()->start(settings != nullptr ? settings : "");
        if (code != MV_ERR_OK)
            destroy();
        return code;
    } catch (...) {
        // When start returns an error it has already stopped what it started, so destroy is enough
        // there. An exception skips that step, so close stops the platform first.
        close();
        throw;
    }
}

uint32_t Environment::start(const std::string &settingsText)
{
    SettingsMap settings;
    if (!parseSettings(settingsText, settings))
        return MV_ERR_INVALIDARGUMENT;

    std::string ini = settingOr(settings, "ini", "");
    // Searched below as plain text, so separators and order do not matter; "mq" alone leaves the
    // other part unstarted.
    std::string subsystems = settingOr(settings, "subsystems", "mq, replclient");
    if (!ini.empty())
        W6IniOpen(ini.c_str());
    // Must come before setUpLogging, since makeDefaultLogger passes this flag to each LoggerW6.
    mainLogOpen_ = W6LogOpen(LoggerW6::kMainLogName) == W6ERR_OK;
    setUpLogging(settingOr(settings, "log", "w6:w6syslog"));
    loadDefaultConfiguration();

    // A part that does not start stops what this call started, so that the
    // next open starts from a clean platform (with its own ini file).
    if (subsystems.find("mq") != std::string::npos) {
        if (W6MQStartup() != W6ERR_OK) {
            stopPlatform();
            return MV_ERR_INTERNAL;
        }
        // Set only after success, so that stopPlatform does not clean up a part that never
        // started.
        mqStarted_ = true;
    }
    if (subsystems.find("replclient") != std::string::npos) {
        if (W6ReplStartup() != W6ERR_OK) {
            stopPlatform();
            return MV_ERR_INTERNAL;
        }
        replStarted_ = true;
    }
    ModuleStatistics::registerModules(settingOr(settings, "platform", "cpp"));
    readSchemeRepository();
    return MV_ERR_OK;
}

void Environment::setUpLogging(const std::string &logSetting)
{
    std::string type = logSetting;
    std::string name;
    // "w6:w6syslog" gives the type "w6" and the name "w6syslog"; without a colon the whole text is
    // the type and the name stays empty.
    size_t colon = logSetting.find(':');
    if (colon != std::string::npos && logSetting.size() >= 2) {
        type = logSetting.substr(0, colon);
        name = logSetting.substr(colon + 1);
    }
    LogType newType = logTypeOf(type);
    if (name == logName_ && newType == logType_)
        return;
    // The null logger goes first, so that "morva.user" is free for a
    // default logger of the new type.
    setUserLogger(nullptr);
    // Both members must be set before userLogger runs, because makeDefaultLogger reads them when
    // it builds the new logger.
    logName_ = name;
    logType_ = newType;
    userLogger();
}

void Environment::loadDefaultConfiguration()
{
    // The process ini's values are a convenience: opening goes on whatever
    // this step gives.
    W6INIConfigProvider provider;
    if (provider.open(nullptr) == MV_ERR_OK)
        configuration_.load(provider);
    provider.close();
}

void Environment::readSchemeRepository()
{
    std::vector<char> buffer(kSchemeRepositorySize);
    std::string repository = kDefaultSchemeRepository;
    if (W6IniCustGetStr(W6INI_PROCESS, buffer.data(), kSchemeRepositorySize, "morva", "scheme_repo",
                        kDefaultSchemeRepository) != 0)
        repository = buffer.data();
    // Keeps the text before the first ';', so "A;B" gives "A"; without one, find returns npos and
    // substr keeps everything.
    schemeRepository_ = repository.substr(0, repository.find(';'));
}

// Stops the parts in the reverse of their start order and clears each flag, so that a second call
// does not clean up a part twice.
void Environment::stopPlatform()
{
    ModuleStatistics::unregisterLibrary();
    if (replStarted_)
        W6ReplCleanup();
    replStarted_ = false;
    if (mqStarted_)
        W6MQCleanup();
    mqStarted_ = false;
    W6LogClose();
    mainLogOpen_ = false;
    if (W6IniIsOpened() != 0)
        W6IniClose();
}

uint32_t Environment::close()
{
    Environment *environment = current();
    if (environment == nullptr)
        return MV_ERR_OK;
    environment->stopPlatform();
    destroy();
    return MV_ERR_OK;
}

void Environment::destroy()
{
    // The pointer is cleared before the delete, so current() already returns null while the
    // destructor runs.
    Environment *environment = current_.exchange(nullptr, std::memory_order_acq_rel);
    delete environment;
}

mv_logger_t *Environment::userLogger()
{
    std::lock_guard<std::recursive_mutex> guard(lock());
    if (userLogger_ == nullptr)
        userLogger_ = registry_.getLogger("morva.user");
    return userLogger_;
}

void Environment::setUserLogger(mv_logger_t *logger)
{
    std::lock_guard<std::recursive_mutex> guard(lock());
    mv_logger_t *previous = userLogger_;
    // Switched before the release, because releaseLogger does not delete a logger that is still
    // the user logger. That call takes the lock again, which needs the mutex to be recursive.
    userLogger_ = logger;
    if (previous != nullptr && previous != logger)
        releaseLogger(previous);
}

uint32_t Environment::releaseLogger(mv_logger_t *logger)
{
    std::lock_guard<std::recursive_mutex> guard(lock());
    uint32_t code = registry_.releaseLogger(logger);
    if (code == MV_ERR_OK && logger != envLogger_ && logger != userLogger_)
        delete logger;
    return code;
}

mv_logger_t *Environment::makeDefaultLogger(const std::string &category)
{
    if (logType_ == LogType::W6) {
        auto logger = std::make_unique<LoggerW6>(logName_, category, mainLogOpen_);
        // An invalid LoggerW6 is replaced by a stderr logger for this category only; logType_
        // stays W6, so the next category tries that sink again.
        if (logger->isValid())
            return logger.release();
        logger.reset();
        auto fallback = std::make_unique<LoggerStdErr>(category);
        envLogger_->error("Error in w6 logger initialization.");
        envLogger_->info("Default logger switched to stderr logger %s.", category.c_str());
        return fallback.release();
    }
    auto logger = std::make_unique<LoggerStdErr>(category);
    envLogger_->info("Registered default stderr logger %s.", category.c_str());
    return logger.release();
}

} // namespace morva
