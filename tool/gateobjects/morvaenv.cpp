#include "morvaenv.h"

#include <morva.h>

namespace glintor {
namespace {

// Guards the instance and the settings; wrappers are made and freed on the
// user-interface thread, but the lock keeps the count right from any thread.
std::mutex &envLock()
{
    static std::mutex lock;
    return lock;
}

std::weak_ptr<tMorvaEnv> &instance()
{
    static std::weak_ptr<tMorvaEnv> env;
    return env;
}

std::string &settings()
{
    static std::string text = "ini=application.ini;subsystems=mq,replclient";
    return text;
}

} // namespace

tMorvaEnv::tMorvaEnv()
{
    // The result is not looked at: a failed open shows in every later call.
    mv_env_open(settings().c_str());
}

tMorvaEnv::~tMorvaEnv()
{
    mv_env_close();
}

tMorvaEnv::Reference tMorvaEnv::Acquire()
{
    std::lock_guard<std::mutex> guard(envLock());
    if (Reference env = instance().lock())
        return env;
    Reference env(new tMorvaEnv(), [](tMorvaEnv *e) {
        std::lock_guard<std::mutex> release(envLock());
        delete e;
    });
    instance() = env;
    return env;
}

void tMorvaEnv::SetSettings(std::string text)
{
    std::lock_guard<std::mutex> guard(envLock());
    settings() = std::move(text);
}

std::string tMorvaEnv::GetSettings()
{
    std::lock_guard<std::mutex> guard(envLock());
    return settings();
}

uint32_t tMorvaEnv::RefCount()
{
    std::lock_guard<std::mutex> guard(envLock());
    return static_cast<uint32_t>(instance().use_count());
}

} // namespace glintor
