// morva stream and morva book: a replication listener or an order-book
// listener whose records and events go to stdout.
#include <unistd.h>

#include <cstring>
#include <exception>
#include <map>

#include "commands.h"
#include "failure.h"
#include "record_printer.h"
#include "refused_watch.h"
#include "state_file.h"

namespace morva::cli {
namespace {

struct ReadOptions {
    std::string url;
    std::string stream;
    std::string format = "text";
    uint64_t count = 0;
    bool untilOnline = false;
    bool noReconnect = false;
    std::string mode = "snapshot+online";
};

struct StreamOptions : ReadOptions {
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

// Receives the listener's messages on the pumping thread, prints them, keeps
// the position of the last record written, and decides when reading is done.
// Nothing thrown here may reach the library: an error is kept and thrown
// again by the loop.
class StreamReader {
public:
    StreamReader(const ReadOptions &options, ResumeState start)
        : printer_(options.format, STDOUT_FILENO), options_(options), position_(std::move(start))
    {
        position_.stream = options.stream;
    }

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

    // Before each open: what the last one saw of its close is forgotten.
    void opening()
    {
        closed_ = false;
        closeFailed_ = false;
        closeReason_ = 0;
        opened_ = false;
        expectedLife_ = position_.replstate.empty() ? position_.lifeNumber : 0;
    }
    // Open settings that continue after the last record written.
    std::string resumeSettings() const { return position_.openSettings(); }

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
    bool failed() const { return static_cast<bool>(error_); }
    bool opened() const { return opened_; }
    bool closed() const { return closed_; }
    // A close the stream made by itself: reason 0 without a failure after it.
    bool closedCleanly() const { return closed_ && closeReason_ == 0 && !closeFailed_; }
    uint32_t closeReason() const { return closeReason_; }
    const ResumeState &position() const { return position_; }

    // The listener's count of refused messages: an event line when due.  An
    // output that cannot be written ends the reading as a record would.
    void lookAtRefused(mv_listener_t *listener)
    {
        try {
            refused_.look(listener, printer_);
        } catch (...) {
            error_ = std::current_exception();
        }
    }
    void openEnded(mv_listener_t *listener) { refused_.openEnded(listener); }
    std::string refusedSummary() const { return refused_.summary(); }

private:
    void handle(mv_listener_t *listener, const mv_msg_t &msg)
    {
        const mv_scheme_desc_t *scheme = nullptr;
        if (mv_lsn_getscheme(listener, &scheme) != MV_ERR_OK)
            scheme = nullptr;
        switch (msg.type) {
        case MV_MSG_OPEN:
            opened_ = true;
            printer_.event("open");
            break;
        case MV_MSG_REPLDATA:
            onRecord(scheme, reinterpret_cast<const mv_msg_repldata_t &>(msg));
            break;
        case MV_MSG_REPL_ONLINE:
            online_ = true;
            printer_.event("online");
            break;
        case MV_MSG_REPL_LIFENUM:
            onLifeNumber(number<uint32_t>(msg, 0));
            break;
        case MV_MSG_REPL_CLEARDELETED: {
            const mv_message_desc_t *table = messageAt(scheme, number<uint32_t>(msg, 0));
            printer_.event("clear-deleted",
                           {{"table", table != nullptr ? table->name : ""}, {"rev", number<int64_t>(msg, 8)}});
            break;
        }
        case MV_MSG_REPL_STATE:
            // The listener's state stands at the last record it delivered:
            // exact only while every delivered record was written.
            if (msg.data != nullptr && !unwritten_)
                position_.replstate.assign(static_cast<const char *>(msg.data),
                                           strnlen(static_cast<const char *>(msg.data), msg.data_size));
            break;
        case MV_MSG_CLOSE:
            onClose(msg);
            break;
        default:
            break;
        }
    }

    void onRecord(const mv_scheme_desc_t *scheme, const mv_msg_repldata_t &record)
    {
        if (error_ || (options_.count != 0 && records_ >= options_.count)) {
            unwritten_ = true;
            return;
        }
        unwritten_ = true; // until the printer returns: a line it could not write is lost
        printer_.record(scheme, record);
        unwritten_ = false;
        ++records_;
        position_.replstate.clear();
        if (const mv_message_desc_t *table = messageAt(scheme, record.msg_index); table != nullptr)
            position_.lastRevisions[table->name] = record.rev;
    }

    void onLifeNumber(uint32_t life)
    {
        printer_.event("lifenum", {{"lifenum", life}});
        // Revisions of one life mean nothing in another: a run that goes on
        // from revisions (not from the listener's own state) must stop.
        if (expectedLife_ != 0 && life != expectedLife_)
            throw Failure(kExitFailed, "the stream " + options_.stream + " is now at life " + std::to_string(life) +
                                           "; the saved position belongs to life " + std::to_string(expectedLife_));
        if (life != position_.lifeNumber)
            position_.lastRevisions.clear();
        position_.lifeNumber = life;
    }

    void onClose(const mv_msg_t &msg)
    {
        if (closed_) {
            closeFailed_ = true; // a second close: the first hid a failure
            return;
        }
        closed_ = true;
        if (msg.data_size >= sizeof(uint32_t)) {
            closeReason_ = number<uint32_t>(msg, 0);
            printer_.event("close", {{"reason", closeReason_}});
        } else {
            closeFailed_ = true;
            printer_.event("close");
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
    RefusedWatch refused_;
    const ReadOptions &options_;
    ResumeState position_;
    uint64_t records_ = 0;
    bool unwritten_ = false; // a record was delivered that is not in the output
    bool online_ = false;
    bool opened_ = false;
    bool closed_ = false;
    bool closeFailed_ = false;
    uint32_t closeReason_ = 0;
    uint32_t expectedLife_ = 0;
    std::exception_ptr error_;
};

// --from-rev table=N as the position just before N.
std::map<std::string, int64_t> revisionsBefore(const std::vector<std::string> &fromRevisions)
{
    std::map<std::string, int64_t> before;
    for (const std::string &item : fromRevisions) {
        size_t equals = item.find('=');
        std::string table = item.substr(0, equals);
        if (equals == std::string::npos || table.empty() || table.find(';') != std::string::npos)
            throw Failure(kExitUsage, "--from-rev takes table=REVISION, not " + item);
        try {
            size_t used = 0;
            long long revision = std::stoll(item.substr(equals + 1), &used);
            if (used != item.size() - equals - 1)
                throw std::invalid_argument(item);
            before[table] = revision - 1;
        } catch (const std::logic_error &) {
            throw Failure(kExitUsage, "--from-rev: " + item + " has no revision number");
        }
    }
    return before;
}

// How one open of the listener ended.
struct Ending {
    bool lost = false;  // the link, the node or the consumer went: a new open may go on
    bool clean = false; // done as asked
    CloseCause cause{kExitOk, false, ""};
};

// Pumps until the reader is done, the operator stops it, the listener closes
// by itself or the connection fails; closes the listener unless it closed.
Ending pumpUntilDone(Connection &connection, Listener &listener, StreamReader &reader, const ReadOptions &options)
{
    Ending ending;
    std::string receiveFailure;
    while (!reader.finished() && !stopRequested()) {
        uint32_t code = mv_conn_process(connection.handle(), 100, 0);
        if (code != MV_ERR_OK && code != MV_ERR_TIMEOUT) {
            receiveFailure = "receiving from the router: " + resultText(code);
            break;
        }
        reader.lookAtRefused(listener.handle());
    }
    bool closedByItself = reader.closed();
    if (!closedByItself)
        mv_lsn_close(listener.handle()); // hands out the resume state; a broken link may refuse it
    reader.openEnded(listener.handle());
    if (reader.failed())
        return ending;
    if (!receiveFailure.empty()) {
        ending.lost = true;
        ending.cause = {kExitFailed, false, receiveFailure};
    } else if (closedByItself && !stopRequested()) {
        if (reader.closedCleanly() && options.mode == "snapshot") {
            ending.clean = true; // a snapshot read ends with the snapshot
        } else if (reader.closedCleanly()) {
            ending.lost = true;
            ending.cause = {kExitFailed, false, "the connection to the router closed"};
        } else {
            ending.cause = reader.closeReason() != 0
                               ? closeCause(reader.closeReason())
                               : CloseCause{kExitFailed, false, "the stream failed (--log std tells more)"};
            ending.lost = !ending.cause.lasting;
        }
    } else {
        ending.clean = true;
    }
    return ending;
}

// Reads until the options say it is enough, the operator stops it or the
// stream closes.  A lost link, node or consumer is said on stderr and read
// again from the last record written, with a growing pause between tries,
// unless --no-reconnect.  The resume state is saved at the end, whatever the
// end.
void readListener(const CommonOptions &common, const ReadOptions &options, const std::string &listenerUrl,
                  const std::string &settings, ResumeState start, const std::string &saveState)
{
    StreamReader reader(options, std::move(start)); // a format that cannot be used fails before connecting
    Environment environment(common);
    // Every way out saves the position and tells what the stream refused.
    auto save = [&] {
        if (std::string refused = reader.refusedSummary(); !refused.empty())
            tellOperator(refused);
        const ResumeState &position = reader.position();
        if (!saveState.empty() && (!position.replstate.empty() || !position.lastRevisions.empty()))
            writeStateFile(saveState, position);
    };
    Backoff backoff;
    bool openedOnce = false; // until then a failure is the operator's to mend, not a loss
    for (;;) {
        Ending ending;
        try {
            Connection connection(options.url, common);
            Listener listener(connection, listenerUrl, &StreamReader::callback, &reader);
            reader.opening();
            std::string resume = reader.resumeSettings();
            listener.open(settings + (resume.empty() ? "" : ";" + resume));
            ending = pumpUntilDone(connection, listener, reader, options);
            if (reader.opened()) {
                openedOnce = true;
                backoff.reset();
            }
        } catch (const Failure &failure) {
            if (!openedOnce || options.noReconnect) {
                save();
                throw;
            }
            ending.lost = true;
            ending.cause = {failure.code(), false, failure.what()};
        }
        if (reader.failed() || ending.clean || stopRequested()) {
            save();
            reader.rethrow();
            return;
        }
        // A stream that never opened is not lost: a name, a table or a
        // setting is the operator's to mend.
        if (!ending.lost || options.noReconnect || !openedOnce) {
            save();
            throw Failure(ending.cause.code, "the stream " + options.stream + " closed: " + ending.cause.words);
        }
        uint32_t delayMs = backoff.next();
        tellOperator("the stream " + options.stream + " is down: " + ending.cause.words + "; trying again in " +
                     std::to_string(delayMs) + " ms");
        pauseUnlessStopped(delayMs);
        if (stopRequested()) {
            save();
            return;
        }
    }
}

void addReadOptions(CLI::App &command, ReadOptions &options)
{
    command.add_option("--format", options.format,
                       "text, json (one JSON object a line), csv, or a template such as "
                       "'%{table} %{rev} %{action} %{field:price}'")
        ->capture_default_str();
    command.add_option("--count", options.count, "stop after N records");
    command.add_flag("--until-online", options.untilOnline, "stop when the stream is online");
    command.add_flag("--no-reconnect", options.noReconnect,
                     "end when the link, the node or the stream's consumer is lost, instead of reading on "
                     "from the last record written");
}

} // namespace

void addStreamCommand(CLI::App &app, const CommonOptions &common)
{
    auto options = std::make_shared<StreamOptions>();
    CLI::App *command = app.add_subcommand("stream", "read a replicated stream: snapshot, then online");
    command->add_option("URL", options->url, "connection URL, e.g. w6tcp://127.0.0.1:4222 (default: MORVA_URL)");
    command->add_option("STREAM", options->stream, "stream name");
    command->add_option("--mode", options->mode, "what to read")
        ->check(CLI::IsMember({"snapshot", "online", "snapshot+online"}))
        ->capture_default_str();
    command->add_option("--tables", options->tables, "only these tables (a,b)")->delimiter(',');
    CLI::Option *fromState =
        command->add_option("--from-state", options->fromState, "continue from the resume state in FILE");
    command->add_option("--save-state", options->saveState,
                        "write the resume state to FILE at the end (also after Ctrl+C or a failure): it stands "
                        "at the last record written to the output");
    command->add_option("--from-rev", options->fromRevisions, "start table at revision N (table=N; repeatable)")
        ->excludes(fromState);
    addReadOptions(*command, *options);
    command->callback([options, &common] {
        resolveUrl(options->url, {&options->stream});
        std::string url = "w6repl://" + options->stream;
        if (!options->tables.empty()) {
            url += ";tables=";
            for (size_t i = 0; i < options->tables.size(); ++i)
                url += (i != 0 ? "," : "") + options->tables[i];
        }
        ResumeState start;
        if (!options->fromState.empty())
            start = readStateFile(options->fromState, options->stream);
        else
            start.lastRevisions = revisionsBefore(options->fromRevisions);
        readListener(common, *options, url, "mode=" + options->mode, std::move(start), options->saveState);
    });
}

void addBookCommand(CLI::App &app, const CommonOptions &common)
{
    auto options = std::make_shared<BookOptions>();
    CLI::App *command =
        app.add_subcommand("book", "read an order book: a snapshot stream joined with its log stream");
    command->add_option("URL", options->url, "connection URL (default: MORVA_URL)");
    command->add_option("LOG", options->stream, "log stream name");
    command->add_option("--snapshot", options->snapshot, "snapshot stream name")->required();
    command->add_option("--snapshot-data", options->snapshotData, "data table of the snapshot (default orders)");
    command->add_option("--bind", options->bind,
                        "table.field of the snapshot that holds the log revision (default info.logRev)");
    command->add_option("--log-data", options->logData, "data table of the log stream (default orders_log)");
    addReadOptions(*command, *options);
    command->callback([options, &common] {
        resolveUrl(options->url, {&options->stream});
        std::string url = "w6ordbook://" + options->stream + ";snapshot=" + options->snapshot;
        if (!options->snapshotData.empty())
            url += ";snapshot.data=" + options->snapshotData;
        if (!options->bind.empty())
            url += ";snapshot.bind=" + options->bind;
        if (!options->logData.empty())
            url += ";online.data=" + options->logData;
        readListener(common, *options, url, "", ResumeState{}, "");
    });
}

} // namespace morva::cli
