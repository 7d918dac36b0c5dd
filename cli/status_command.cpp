// morva status: the system listener's router and connection events as
// they happen.
#include <chrono>
#include <cstring>
#include <iostream>

#include "commands.h"
#include "failure.h"
#include "record_format.h"

namespace morva::cli {
namespace {

// What the command line fills in. A `count` or `durationMs` of 0 means no limit.
struct StatusOptions {
    std::string url;
    std::string format = "text";
    uint64_t count = 0;
    uint32_t durationMs = 0;
    bool noReconnect = false;
};

// Prints the events handed to callback() and counts them towards the limit. It keeps only a
// reference to the options, so they must outlive it. One printer serves all connections of a run,
// so the count goes on across reconnects.
class StatusPrinter {
public:
    explicit StatusPrinter(const StatusOptions &options) : options_(options) {}

    // The library knows only a plain function, so the printer travels as the user data pointer
    // given to the Listener.
    static uint32_t callback(mv_conn_t *, mv_listener_t *, const mv_msg_t *msg, void *self)
    {
        static_cast<StatusPrinter *>(self)->handle(*msg);
        return 0;
    }

    bool finished() const { return options_.count != 0 && events_ >= options_.count; }
    // True once the router came up since the last call.
    bool sawActive()
    {
        // Reading clears the flag, so an earlier connection's success is not credited to a later
        // one.
        bool seen = routerUp_;
        routerUp_ = false;
        return seen;
    }

private:
    void handle(const mv_msg_t &msg)
    {
        // One receive may deliver several events; those beyond the count are dropped here, so
        // `--count 3` prints three lines at most. The type must be checked before the cast below.
        if (msg.type != MV_MSG_DATA || finished())
            return;
        const auto &data = reinterpret_cast<const mv_msg_data_t &>(msg);
        switch (data.msg_id) {
        case MV_SYSMSG_ROUTER_UP: {
            const char *node = static_cast<const char *>(data.data);
            // The length is bounded by the data size, since the name need not end in a zero byte.
            print("router-up", node != nullptr ? std::string(node, strnlen(node, data.data_size)) : "");
            routerUp_ = true;
            break;
        }
        case MV_SYSMSG_ROUTER_DOWN: print("router-down", ""); break;
        case MV_SYSMSG_CONN_OPENED: print("connection-opened", ""); break;
        case MV_SYSMSG_CONN_CLOSED: print("connection-closed", ""); break;
        // Returns instead of breaking, so an event that is not printed does not count.
        default: return;
        }
        ++events_;
    }

    void print(const std::string &event, const std::string &node) const
    {
        if (options_.format == "json") {
            Json line = Json::object();
            line["event"] = event;
            if (!node.empty())
                line["node"] = node;
            // endl flushes, so a program reading from a pipe sees each event at once.
            std::cout << jsonLine(line) << std::endl;
        } else {
            std::cout << event << (node.empty() ? "" : " node=" + node) << std::endl;
        }
    }

    const StatusOptions &options_;
    uint64_t events_ = 0;
    bool routerUp_ = false;
};

// Pumps while `running` holds; the cause in words when the connection is
// lost, empty when watching ended as asked.
template <typename Running>
std::string watchUntilLost(Connection &connection, Running running)
{
    while (running()) {
        // Asking for the state makes the connection tell its listeners of a
        // change even while no message arrives.
        uint32_t state = connection.state();
        if (state == MV_STATE_ERROR)
            return "the connection failed";
        if (state == MV_STATE_CLOSED)
            return "the connection closed";
        // Waiting at most 100 ms per round lets the count, the duration and a stop be checked
        // again soon. A time-out is just a quiet round.
        if (uint32_t code = mv_conn_process(connection.handle(), 100, 0); code != MV_ERR_OK && code != MV_ERR_TIMEOUT)
            return "receiving from the router: " + resultText(code);
    }
    return "";
}

// Watches until the count, the duration or Ctrl+C.  A connection that is
// lost is made again with a growing pause between tries, unless
// --no-reconnect; the events of the new one are printed as they come.
void watch(const CommonOptions &common, const StatusOptions &options)
{
    // Comes before any connection and lasts over all of them, so the stop handlers also work
    // during the pauses.
    Environment environment(common);
    StatusPrinter printer(options);
    // Set once for the whole run, so time spent reconnecting counts towards the duration.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.durationMs);
    auto running = [&] {
        return !printer.finished() && !stopRequested() &&
               (options.durationMs == 0 || std::chrono::steady_clock::now() < end);
    };
    Backoff backoff;
    bool connectedOnce = false;
    while (running()) {
        std::string cause;
        try {
            // Does not wait for the connection to become active, so the listener is already there
            // when the router comes up and that event can be printed.
            Connection connection(options.url, common, false);
            Listener listener(connection, "w6sys://", &StatusPrinter::callback, &printer);
            listener.open("");
            // Set once the listener is open, which does not yet mean that the router is up.
            connectedOnce = true;
            cause = watchUntilLost(connection, running);
            // Only a connection that saw the router come up starts the delays again at 500 ms.
            // Otherwise tries that open but never get that far would keep the pause short.
            if (!cause.empty() && printer.sawActive())
                backoff.reset();
        } catch (const Failure &failure) {
            // A failure before the first successful open is thrown to the caller, as trying again
            // would not mend a wrong URL or setting.
            if (!connectedOnce || options.noReconnect)
                throw;
            cause = failure.what();
        }
        // An empty cause means that `running` ended the watch. The listener and the connection are
        // already gone, as their block has been left.
        if (cause.empty())
            return;
        if (options.noReconnect)
            throw Failure(kExitFailed, "the connection to the router was lost: " + cause);
        uint32_t delayMs = backoff.next();
        tellOperator("the router is away: " + cause + "; trying again in " + std::to_string(delayMs) + " ms");
        pauseUnlessStopped(delayMs);
    }
}

} // namespace

void addStatusCommand(CLI::App &app, const CommonOptions &common)
{
    // The parser keeps references into the options and the callback runs after this function
    // returns; the shared pointer it captures keeps them alive.
    auto options = std::make_shared<StatusOptions>();
    CLI::App *command = app.add_subcommand("status", "print router and connection events as they happen");
    command->add_option("URL", options->url, "connection URL (default: MORVA_URL)");
    command->add_option("--format", options->format, "output")
        ->check(CLI::IsMember({"text", "json"}))
        ->capture_default_str();
    command->add_option("--count", options->count, "stop after N events");
    command->add_option("--duration", options->durationMs, "stop after MS milliseconds");
    command->add_flag("--no-reconnect", options->noReconnect, "end when the connection is lost (rc 1)");
    command->callback([options, &common] {
        // With no later arguments to shift into, a word without "://" is refused as one too many
        // instead of being ignored.
        resolveUrl(options->url, {});
        watch(common, *options);
    });
}

} // namespace morva::cli
