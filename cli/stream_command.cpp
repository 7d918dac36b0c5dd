// morva stream and morva book: a replication listener or an order-book
// listener whose records and events go to stdout.
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>

#include "commands.h"
#include "failure.h"
#include "record_printer.h"

namespace morva::cli {
namespace {

struct ReadOptions {
    std::string url;
    std::string stream;
    std::string format = "text";
    uint64_t count = 0;
    bool untilOnline = false;
};

struct StreamOptions : ReadOptions {
    std::string mode = "snapshot+online";
    std::vector<std::string> tables;
    std::string fromState;
    std::string saveState;
    std::vector<std::string> fromRevisions;
};

struct BookOptions : ReadOptions {
    std::string snapshot;
    std::string snapshotData;
    std::string bind;
    std::string logData;
};

// Receives the listener's messages on the pumping thread and decides when
// reading is done.  Nothing thrown here may reach the library: an error is
// kept and thrown again by the loop.
class StreamReader {
public:
    StreamReader(const ReadOptions &options) : printer_(options.format, std::cout), options_(options) {}

    static uint32_t callback(mv_conn_t *, mv_listener_t *listener, const mv_msg_t *msg, void *self)
    {
        auto *reader = static_cast<StreamReader *>(self);
        try {
            reader->handle(listener, *msg);
        } catch (...) {
            reader->error_ = std::current_exception();
        }
        return 0;
    }

    bool finished() const
    {
        return closed_ || error_ || (options_.count != 0 && records_ >= options_.count) ||
               (options_.untilOnline && online_);
    }
    void rethrow() const
    {
        if (error_)
            std::rethrow_exception(error_);
    }
    bool closed() const { return closed_; }
    const std::string &resumeState() const { return resumeState_; }

private:
    void handle(mv_listener_t *listener, const mv_msg_t &msg)
    {
        const mv_scheme_desc_t *scheme = nullptr;
        if (mv_lsn_getscheme(listener, &scheme) != MV_ERR_OK)
            scheme = nullptr;
        switch (msg.type) {
        case MV_MSG_OPEN:
            printer_.event("open");
            break;
        case MV_MSG_REPLDATA:
            if (options_.count == 0 || records_ < options_.count) {
                printer_.record(scheme, reinterpret_cast<const mv_msg_repldata_t &>(msg));
                ++records_;
            }
            break;
        case MV_MSG_REPL_ONLINE:
            online_ = true;
            printer_.event("online");
            break;
        case MV_MSG_REPL_LIFENUM:
            printer_.event("lifenum", {{"lifenum", number<uint32_t>(msg, 0)}});
            break;
        case MV_MSG_REPL_CLEARDELETED: {
            const mv_message_desc_t *table = messageAt(scheme, number<uint32_t>(msg, 0));
            printer_.event("clear-deleted",
                           {{"table", table != nullptr ? table->name : ""}, {"rev", number<int64_t>(msg, 8)}});
            break;
        }
        case MV_MSG_REPL_STATE:
            if (msg.data != nullptr)
                resumeState_.assign(static_cast<const char *>(msg.data), strnlen(static_cast<const char *>(msg.data),
                                                                                  msg.data_size));
            break;
        case MV_MSG_CLOSE:
            closed_ = true;
            if (msg.data_size >= sizeof(uint32_t))
                printer_.event("close", {{"reason", number<uint32_t>(msg, 0)}});
            else
                printer_.event("close");
            break;
        default:
            break;
        }
    }

    template <typename T>
    static T number(const mv_msg_t &msg, size_t offset)
    {
        T value{};
        if (msg.data != nullptr && msg.data_size >= offset + sizeof value)
            std::memcpy(&value, static_cast<const uint8_t *>(msg.data) + offset, sizeof value);
        return value;
    }

    RecordPrinter printer_;
    const ReadOptions &options_;
    uint64_t records_ = 0;
    bool online_ = false;
    bool closed_ = false;
    std::string resumeState_;
    std::exception_ptr error_;
};

std::string readStateFile(const std::string &path)
{
    std::ifstream in(path);
    if (!in)
        throw Failure(kExitUsage, "--from-state: cannot read " + path);
    std::string text;
    std::getline(in, text);
    while (!text.empty() && (text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    if (text.empty() || text.find(';') != std::string::npos)
        throw Failure(kExitUsage, "--from-state: " + path + " holds no resume state");
    return text;
}

// Written beside the target and renamed over it: an interrupted run never
// leaves half a state behind.
void writeStateFile(const std::string &path, const std::string &state)
{
    std::string partial = path + ".partial";
    {
        std::ofstream out(partial, std::ios::trunc);
        out << state << '\n';
        if (!out.flush())
            throw Failure(kExitFailed, "--save-state: cannot write " + partial);
    }
    std::error_code error;
    std::filesystem::rename(partial, path, error);
    if (error)
        throw Failure(kExitFailed, "--save-state: cannot rename " + partial + " to " + path + ": " + error.message());
}

std::string openSettings(const StreamOptions &options)
{
    std::string settings = "mode=" + options.mode;
    if (!options.fromState.empty())
        settings += ";replstate=" + readStateFile(options.fromState);
    for (const std::string &item : options.fromRevisions) {
        size_t equals = item.find('=');
        std::string table = item.substr(0, equals);
        if (equals == std::string::npos || table.empty() || table.find(';') != std::string::npos)
            throw Failure(kExitUsage, "--from-rev takes table=REVISION, not " + item);
        try {
            size_t used = 0;
            long long revision = std::stoll(item.substr(equals + 1), &used);
            if (used != item.size() - equals - 1)
                throw std::invalid_argument(item);
            settings += ";rev." + table + "=" + std::to_string(revision);
        } catch (const std::logic_error &) {
            throw Failure(kExitUsage, "--from-rev: " + item + " has no revision number");
        }
    }
    return settings;
}

// Reads until the options say it is enough, the operator stops it or the
// stream closes; then closes the listener, which hands out the resume state.
void readListener(const CommonOptions &common, const ReadOptions &options, const std::string &listenerUrl,
                  const std::string &settings, const std::string &saveState)
{
    StreamReader reader(options); // a format that cannot be used fails before connecting
    Environment environment(common);
    Connection connection(options.url, common);
    Listener listener(connection, listenerUrl, &StreamReader::callback, &reader);
    listener.open(settings);
    while (!reader.finished() && !stopRequested())
        connection.pump(100);
    bool closedByItself = reader.closed();
    if (!closedByItself)
        check(mv_lsn_close(listener.handle()), "closing the listener");
    if (!saveState.empty() && !reader.resumeState().empty())
        writeStateFile(saveState, reader.resumeState());
    reader.rethrow();
    if (closedByItself)
        throw Failure(kExitFailed, "the stream closed (the connection or the stream failed)");
}

void addReadOptions(CLI::App &command, ReadOptions &options)
{
    command.add_option("--format", options.format,
                       "text, json (one JSON object a line), csv, or a template such as "
                       "'%{table} %{rev} %{action} %{field:price}'")
        ->capture_default_str();
    command.add_option("--count", options.count, "stop after N records");
    command.add_flag("--until-online", options.untilOnline, "stop when the stream is online");
}

} // namespace

void addStreamCommand(CLI::App &app, const CommonOptions &common)
{
    auto options = std::make_shared<StreamOptions>();
    CLI::App *command = app.add_subcommand("stream", "read a replicated stream: snapshot, then online");
    command->add_option("URL", options->url, "connection URL, e.g. w6tcp://127.0.0.1:4222")->required();
    command->add_option("STREAM", options->stream, "stream name")->required();
    command->add_option("--mode", options->mode, "what to read")
        ->check(CLI::IsMember({"snapshot", "online", "snapshot+online"}))
        ->capture_default_str();
    command->add_option("--tables", options->tables, "only these tables (a,b)")->delimiter(',');
    CLI::Option *fromState =
        command->add_option("--from-state", options->fromState, "continue from the resume state in FILE");
    command->add_option("--save-state", options->saveState,
                        "write the resume state to FILE at the end (also after Ctrl+C)");
    command->add_option("--from-rev", options->fromRevisions, "start table at revision N (table=N; repeatable)")
        ->excludes(fromState);
    addReadOptions(*command, *options);
    command->callback([options, &common] {
        std::string url = "w6repl://" + options->stream;
        if (!options->tables.empty()) {
            url += ";tables=";
            for (size_t i = 0; i < options->tables.size(); ++i)
                url += (i != 0 ? "," : "") + options->tables[i];
        }
        readListener(common, *options, url, openSettings(*options), options->saveState);
    });
}

void addBookCommand(CLI::App &app, const CommonOptions &common)
{
    auto options = std::make_shared<BookOptions>();
    CLI::App *command =
        app.add_subcommand("book", "read an order book: a snapshot stream joined with its log stream");
    command->add_option("URL", options->url, "connection URL")->required();
    command->add_option("LOG", options->stream, "log stream name")->required();
    command->add_option("--snapshot", options->snapshot, "snapshot stream name")->required();
    command->add_option("--snapshot-data", options->snapshotData, "data table of the snapshot (default orders)");
    command->add_option("--bind", options->bind,
                        "table.field of the snapshot that holds the log revision (default info.logRev)");
    command->add_option("--log-data", options->logData, "data table of the log stream (default orders_log)");
    addReadOptions(*command, *options);
    command->callback([options, &common] {
        std::string url = "w6ordbook://" + options->stream + ";snapshot=" + options->snapshot;
        if (!options->snapshotData.empty())
            url += ";snapshot.data=" + options->snapshotData;
        if (!options->bind.empty())
            url += ";snapshot.bind=" + options->bind;
        if (!options->logData.empty())
            url += ";online.data=" + options->logData;
        readListener(common, *options, url, "", "");
    });
}

} // namespace morva::cli
