// Speed of the library core's hot paths: URL and settings parsing, object
// log lines, user messages, registry lookups and configuration browsing.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/class_log.h"
#include "core/configuration.h"
#include "core/environment.h"
#include "core/object_url.h"
#include "morva.h"

namespace {

// Logs go to /dev/null and the platform log to a scratch directory, for the
// whole run.
struct QuietEnvironment {
    // stderr is replaced before the environment opens, so that output from opening it is already
    // discarded. The final 0 in setenv keeps a W6_LOG_DIR the caller has set.
    explicit QuietEnvironment(const char *settings)
    {
        setenv("W6_LOG_DIR", "/tmp", 0);
        saved_ = stderr;
        stderr = std::fopen("/dev/null", "w");
        mv_env_open(settings);
    }
    ~QuietEnvironment()
    {
        // The environment closes while the replacement stream is still open, so anything it logs
        // on the way out has a valid target; only then is the real stderr restored.
        mv_env_close();
        std::fclose(stderr);
        stderr = saved_;
    }
    FILE *saved_;
};

// The least a ClassLog needs to write a line: its own address as the handle and a fixed name.
class BenchObject : public morva::ClassLog {
public:
    BenchObject() : ClassLog("morva.connection") {}

protected:
    const void *logHandle() const override { return this; }
    const std::string &logName() const override { return name_; }

private:
    std::string name_ = "conn1";
};

void ParseConnectionUrl(benchmark::State &state)
{
    const std::string url = "w6tcp://127.0.0.1:4001;app_name=test;name=c1;timeout=3000;local_timeout=700";
    for (auto _ : state) {
        morva::ObjectUrl parsed;
        benchmark::DoNotOptimize(morva::parseurl(url, parsed));
    }
}
BENCHMARK(ParseConnectionUrl);

// The last value has the separator inside quotes, so the parser's quoting path is measured too. A
// new map each time keeps earlier keys from changing the cost.
void ParseOpenSettings(benchmark::State &state)
{
    const std::string text = "mode=online;lifenum=7;rev.orders=120;rev.deals=88;replstate=\"a;b;c\"";
    for (auto _ : state) {
        morva::SettingsMap map;
        benchmark::DoNotOptimize(morva::parseSettings(text, map));
    }
}
BENCHMARK(ParseOpenSettings);

void ObjectLogLineToStdErr(benchmark::State &state)
{
    QuietEnvironment quiet("log=std;subsystems=");
    BenchObject object;
    for (auto _ : state)
        object.logInfo("process: message %d handed to %s.", 42, "listener");
}
BENCHMARK(ObjectLogLineToStdErr);

void UserMessageToNullLogger(benchmark::State &state)
{
    QuietEnvironment quiet("log=std:w6syslog;subsystems=");
    for (auto _ : state)
        benchmark::DoNotOptimize(mv_log_info("value %d", 5));
}
BENCHMARK(UserMessageToNullLogger);

void ConnectionLookupAmongMany(benchmark::State &state)
{
    QuietEnvironment quiet("log=std;subsystems=");
    morva::Registry &registry = morva::Environment::current()->registry();
    // Stand-ins for connections: the registry only keeps their addresses.
    std::vector<long> cells(static_cast<size_t>(state.range(0)));
    // The vector has its full size before addresses are taken, so it never reallocates and each
    // registered address stays valid and distinct.
    for (size_t i = 0; i < cells.size(); ++i)
        registry.registerConnection("conn" + std::to_string(i), reinterpret_cast<mv_conn_t *>(&cells[i]));
    // Looks up the middle entry: conn5 of 10, conn500 of 1000.
    const std::string name = "conn" + std::to_string(cells.size() / 2);
    for (auto _ : state)
        benchmark::DoNotOptimize(registry.getConn(name));
    // The entries leave the registry before the cells they point to are destroyed, and while the
    // environment is still open.
    for (long &cell : cells)
        registry.unregisterConnection(reinterpret_cast<mv_conn_t *>(&cell));
}
BENCHMARK(ConnectionLookupAmongMany)->Arg(10)->Arg(1000);

void LoggerReferenceTakeAndRelease(benchmark::State &state)
{
    QuietEnvironment quiet("log=std;subsystems=");
    mv_logger_t *held = nullptr;
    // This reference is held throughout the loop, so the releases there never give up the last one
    // and the loop measures taking and releasing alone.
    mv_logger_get("morva.listener", &held);
    for (auto _ : state) {
        mv_logger_t *logger = nullptr;
        mv_logger_get("morva.listener", &logger);
        mv_logger_destroy(logger);
    }
    mv_logger_destroy(held);
}
BENCHMARK(LoggerReferenceTakeAndRelease);

// Adding up the lengths makes the callback read every value to its end.
uint32_t countValue(const char *, const char *, const char *value, void *context)
{
    *static_cast<size_t *>(context) += std::char_traits<char>::length(value);
    return 0;
}

void BrowseSectionWithReferences(benchmark::State &state)
{
    QuietEnvironment quiet("log=std;subsystems=");
    mv_config_put("app.host", "127.0.0.1", 0);
    mv_config_put("app.port", "4001", 0);
    // Each of these values refers to the two plain ones above, so browsing has references to
    // resolve in all but two entries.
    for (int i = 0; i < state.range(0); ++i)
        mv_config_put(("app.url" + std::to_string(i)).c_str(), "w6tcp://${app.host}:${app.port};app_name=a", 0);
    size_t total = 0;
    for (auto _ : state)
        mv_config_browse("app.*", countValue, &total);
    benchmark::DoNotOptimize(total);
    // The 2 stands for app.host and app.port: an argument of 10 gives 12 items per browse, 1000
    // gives 1002.
    state.SetItemsProcessed(state.iterations() * (state.range(0) + 2));
}
BENCHMARK(BrowseSectionWithReferences)->Arg(10)->Arg(1000);

} // namespace
