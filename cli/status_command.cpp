// morva status: the system listener's router and connection events as
// they happen.
#include <chrono>
#include <cstring>
#include <iostream>
#include <thread>

#include "commands.h"
#include "failure.h"
#include "record_format.h"

namespace morva::cli {
namespace {

struct StatusOptions {
    std::string url;
    std::string format = "text";
    uint64_t count = 0;
    uint32_t durationMs = 0;
};

class StatusPrinter {
public:
    explicit StatusPrinter(const StatusOptions &options) : options_(options) {}

    static uint32_t callback(mv_conn_t *, mv_listener_t *, const mv_msg_t *msg, void *self)
    {
        static_cast<StatusPrinter *>(self)->handle(*msg);
        return 0;
    }

    bool finished() const { return options_.count != 0 && events_ >= options_.count; }

private:
    void handle(const mv_msg_t &msg)
    {
        if (msg.type != MV_MSG_DATA || finished())
            return;
        const auto &data = reinterpret_cast<const mv_msg_data_t &>(msg);
        switch (data.msg_id) {
        case MV_SYSMSG_ROUTER_UP: {
            const char *node = static_cast<const char *>(data.data);
            print("router-up", node != nullptr ? std::string(node, strnlen(node, data.data_size)) : "");
            break;
        }
        case MV_SYSMSG_ROUTER_DOWN: print("router-down", ""); break;
        case MV_SYSMSG_CONN_OPENED: print("connection-opened", ""); break;
        case MV_SYSMSG_CONN_CLOSED: print("connection-closed", ""); break;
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
            std::cout << line.dump() << std::endl;
        } else {
            std::cout << event << (node.empty() ? "" : " node=" + node) << std::endl;
        }
    }

    const StatusOptions &options_;
    uint64_t events_ = 0;
};

void watch(const CommonOptions &common, const StatusOptions &options)
{
    Environment environment(common);
    Connection connection(options.url, common, false);
    StatusPrinter printer(options);
    Listener listener(connection, "w6sys://", &StatusPrinter::callback, &printer);
    listener.open("");
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.durationMs);
    while (!printer.finished() && !stopRequested() &&
           (options.durationMs == 0 || std::chrono::steady_clock::now() < end)) {
        // Asking for the state makes the connection tell its listeners of
        // a change even while no message arrives.
        // A connection that has gone reports nothing more; watching goes on
        // until the operator stops it.
        uint32_t state = MV_STATE_CLOSED;
        check(mv_conn_getstate(connection.handle(), &state), "connection state");
        if (uint32_t code = mv_conn_process(connection.handle(), 100, 0); code != MV_ERR_OK && code != MV_ERR_TIMEOUT)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

} // namespace

void addStatusCommand(CLI::App &app, const CommonOptions &common)
{
    auto options = std::make_shared<StatusOptions>();
    CLI::App *command = app.add_subcommand("status", "print router and connection events as they happen");
    command->add_option("URL", options->url, "connection URL")->required();
    command->add_option("--format", options->format, "output")
        ->check(CLI::IsMember({"text", "json"}))
        ->capture_default_str();
    command->add_option("--count", options->count, "stop after N events");
    command->add_option("--duration", options->durationMs, "stop after MS milliseconds");
    command->callback([options, &common] { watch(common, *options); });
}

} // namespace morva::cli
