/*
 * Keeps two routes into one JetStream stream in a single order: writes that wait for their
 * acknowledgement through js_, and queued ones through a PublishWindow that the first queued
 * message opens. The waiting writes flush the window first and, once published, tell it the
 * sequence they got. create has to run before the rest, because it fills scheme_ and stream_, from
 * which the other methods build subjects and address the stream. The bulk route of
 * publishRecordAsync bypasses the window.
 */
#include "feed/datastream_writer.h"

#include <cstring>

#include "feed/nats_code.h"
#include "scheme/scheme_text.h"
#include "w6sys.h"

namespace w6::feed {
namespace {

// How many copies the stream has now; 0 when there is no such stream.
int currentReplicas(jsCtx *js, const std::string &stream)
{
    jsStreamInfo *info = nullptr;
    jsErrCode jerr = static_cast<jsErrCode>(0);
    if (js_GetStreamInfo(&info, js, stream.c_str(), nullptr, &jerr) != NATS_OK)
        return 0;
    int replicas = static_cast<int>(info->Config->Replicas);
    jsStreamInfo_Destroy(info);
    return replicas;
}

// A waiting write: while a cluster moves the stream (a new leader, copies
// added) nobody answers for it for a moment, and the write is tried again.
constexpr int kUnavailableTries = 50;
// Fifty tries with 200 ms after each bound the wait at about 10 seconds, on top of the time the
// requests themselves take.
constexpr int kUnavailablePauseMs = 200;

// Repeats while the answer is W6ERR_REPL_STREAM_UNAVAILABLE; another result, success or failure,
// goes back at once. `sequence` is set on success and left alone otherwise, so callers look at the
// code first.
uint32_t publishWaiting(jsCtx *js, const std::string &subject, const void *data, size_t size, uint64_t &sequence)
{
    uint32_t code = W6ERR_OK;
    for (int attempt = 0; attempt < kUnavailableTries; ++attempt) {
        jsPubAck *ack = nullptr;
        jsErrCode jerr = static_cast<jsErrCode>(0);
        natsStatus s = js_Publish(&ack, js, subject.c_str(), data, static_cast<int>(size), nullptr, &jerr);
        if (s == NATS_OK)
            sequence = ack->Sequence;
        jsPubAck_Destroy(ack);
        code = codeOf(s, jerr);
        if (code != W6ERR_REPL_STREAM_UNAVAILABLE)
            return code;
        nats_Sleep(kUnavailablePauseMs);
    }
    return code;
}

} // namespace

int replicasToKeep(jsCtx *js, const std::string &stream, int wanted)
{
    if (wanted != 0)
        return wanted;
    int now = currentReplicas(js, stream);
    return now != 0 ? now : 1;
}

uint32_t DatastreamWriter::create(const Scheme &scheme, const Options &options)
{
    if (uint32_t code = flush(); code != W6ERR_OK)
        return code;
    // A window is opened for one stream name, so the old one goes, emptied by the flush above;
    // queueMessage opens the next when it is needed.
    window_.reset();
    scheme_ = scheme;
    stream_ = options.streamName.empty() ? scheme.name : options.streamName;
    if (!repl::validStreamName(scheme.name) || !repl::validStreamName(stream_))
        return W6ERR_INVALID_ARGUMENT;
    // Subjects come from the scheme's name and not from the stream's, so a mirror under another
    // name still holds the origin's subjects.
    std::string subject = repl::streamPrefix(scheme_.name) + ".>";
    const char *subjects[] = {subject.c_str()};
    std::string description = "w6 datastream";
    if (!options.snapshotSource.empty())
        description += ";snapshot=" + options.snapshotSource;
    jsStreamConfig config;
    jsStreamConfig_Init(&config);
    config.Name = stream_.c_str();
    config.Description = description.c_str();
    jsStreamSource mirror;
    if (options.mirrorOf.empty()) {
        // A JetStream mirror may not listen on subjects of its own, so these are set for an
        // ordinary stream alone.
        config.Subjects = subjects;
        config.SubjectsLen = 1;
    } else {
        std::memset(&mirror, 0, sizeof mirror);
        mirror.Name = options.mirrorOf.c_str();
        config.Mirror = &mirror;
    }
    // Each record has its own subject, so a limit of 1 makes a new version push out the one
    // before; -1 keeps them all.
    config.MaxMsgsPerSubject = options.onePerSubject ? 1 : -1;
    onePerSubject_ = options.onePerSubject;
    config.MaxMsgs = options.maxMessages;
    config.Storage = options.memoryStorage ? js_MemoryStorage : js_FileStorage;
    config.AllowDirect = true;
    config.Replicas = replicasToKeep(js_, stream_, options.replicas);
    jsStreamInfo *info = nullptr;
    jsErrCode jerr = static_cast<jsErrCode>(0);
    natsStatus s = js_AddStream(&info, js_, &config, nullptr, &jerr);
    // Adding a stream whose name is taken under a different configuration fails with this error;
    // the update then carries the new settings to the existing stream.
    if (s != NATS_OK && jerr == JSStreamNameExistErr)
        s = js_UpdateStream(&info, js_, &config, nullptr, &jerr);
    jsStreamInfo_Destroy(info);
    if (s != NATS_OK)
        return codeOf(s, jerr);
    // A mirror gets the scheme from its origin.
    return options.mirrorOf.empty() ? writeScheme(scheme_) : W6ERR_OK;
}

// The text is made before anything is sent, so a scheme that cannot be written as text leaves the
// stream and scheme_ as they were.
uint32_t DatastreamWriter::writeScheme(const Scheme &scheme)
{
    std::string text;
    if (uint32_t code = schemeToText(scheme, text); code != W6ERR_OK)
        return code;
    if (uint32_t code = flush(); code != W6ERR_OK)
        return code;
    scheme_ = scheme;
    uint64_t sequence = 0;
    uint32_t code = publishWaiting(js_, repl::schemeSubject(scheme_.name), text.data(), text.size(), sequence);
    // The window gives out sequences before the acknowledgements arrive, so it has to hear of a
    // message that took a number by another route.
    if (code == W6ERR_OK && window_ != nullptr)
        window_->written(sequence);
    return code;
}

// Queued records go in before the purge; flushed later, they would turn up in the new life. The
// purge takes the scheme message too, so the scheme is written again. JetStream goes on counting
// sequences after a purge instead of starting from 1.
uint32_t DatastreamWriter::reset(uint32_t lifeNumber)
{
    if (uint32_t code = flush(); code != W6ERR_OK)
        return code;
    jsErrCode jerr = static_cast<jsErrCode>(0);
    natsStatus s = js_PurgeStream(js_, stream_.c_str(), nullptr, &jerr);
    if (s != NATS_OK)
        return codeOf(s, jerr);
    Scheme next = scheme_;
    next.lifeNumber = lifeNumber;
    return writeScheme(next);
}

uint32_t DatastreamWriter::remove()
{
    window_.reset(); // what is queued has nowhere to go
    jsErrCode jerr = static_cast<jsErrCode>(0);
    return codeOf(js_DeleteStream(js_, stream_.c_str(), nullptr, &jerr));
}

uint32_t DatastreamWriter::recordMessage(uint32_t table, int64_t replId, const std::vector<uint8_t> &message,
                                         Mark mark, natsMsg *&msg) const
{
    std::string subject = repl::recordSubject(scheme_.name, table, replId);
    if (natsMsg_Create(&msg, subject.c_str(), nullptr, reinterpret_cast<const char *>(message.data()),
                       static_cast<int>(message.size())) != NATS_OK)
        return W6ERR_NO_MEMORY;
    // Indexed by the value of Mark, so both orders must stay equal: Commit is 2 and gives "C".
    // None leaves the header out.
    static const char *const marks[] = {nullptr, "B", "C", "BC"};
    if (const char *value = marks[static_cast<int>(mark)]; value != nullptr)
        natsMsgHeader_Set(msg, repl::kTransactionHeader, value);
    return W6ERR_OK;
}

uint32_t DatastreamWriter::publishRecord(uint32_t table, int64_t replId, const std::vector<uint8_t> &message,
                                         Mark mark, uint64_t *sequence)
{
    if (uint32_t code = flush(); code != W6ERR_OK)
        return code;
    natsMsg *msg = nullptr;
    if (uint32_t code = recordMessage(table, replId, message, mark, msg); code != W6ERR_OK)
        return code;
    jsPubAck *ack = nullptr;
    jsErrCode jerr = static_cast<jsErrCode>(0);
    natsStatus s = js_PublishMsg(&ack, js_, msg, nullptr, &jerr);
    if (s == NATS_OK) {
        if (sequence != nullptr)
            *sequence = ack->Sequence;
        if (window_ != nullptr)
            window_->written(ack->Sequence);
        note(table, replId, ack->Sequence);
    }
    jsPubAck_Destroy(ack);
    // js_PublishMsg leaves the message with its caller, so it is freed here on success and failure
    // alike.
    natsMsg_Destroy(msg);
    return codeOf(s, jerr);
}

// Takes over `msg` whatever the outcome: it is destroyed here when the window cannot be opened and
// passed to the window otherwise, so the callers do not touch it again.
uint32_t DatastreamWriter::queueMessage(natsMsg *msg, uint64_t &sequence, int64_t waitMs)
{
    if (window_ == nullptr) {
        auto window = std::make_unique<PublishWindow>();
        if (uint32_t code = window->open(nc_, stream_); code != W6ERR_OK) {
            natsMsg_Destroy(msg);
            return code;
        }
        // Stored after a successful open, so a failed one leaves window_ null and the next queued
        // message tries again.
        window_ = std::move(window);
    }
    return window_->publish(msg, sequence, waitMs);
}

uint32_t DatastreamWriter::queueRecord(uint32_t table, int64_t replId, const std::vector<uint8_t> &message,
                                       Mark mark, uint64_t *sequence, int64_t waitMs)
{
    natsMsg *msg = nullptr;
    if (uint32_t code = recordMessage(table, replId, message, mark, msg); code != W6ERR_OK)
        return code;
    uint64_t landsAt = 0;
    uint32_t code = queueMessage(msg, landsAt, waitMs);
    // The number decides and not the code: after W6ERR_MQ_TIMEOUT the record is still queued and
    // will land there, so it has to be noted as well.
    if (landsAt != 0)
        note(table, replId, landsAt);
    if (sequence != nullptr)
        *sequence = landsAt;
    return code;
}

uint32_t DatastreamWriter::queueCleared(const std::vector<repl::ClearedEntry> &entries, uint64_t *sequence,
                                        int64_t waitMs)
{
    std::vector<uint8_t> body = repl::encodeCleared(entries);
    std::string subject = repl::clearedSubject(scheme_.name);
    natsMsg *msg = nullptr;
    if (natsMsg_Create(&msg, subject.c_str(), nullptr, reinterpret_cast<const char *>(body.data()),
                       static_cast<int>(body.size())) != NATS_OK)
        return W6ERR_NO_MEMORY;
    uint64_t landsAt = 0;
    uint32_t code = queueMessage(msg, landsAt, waitMs);
    if (sequence != nullptr)
        *sequence = landsAt;
    return code;
}

void DatastreamWriter::noteWrites(uint32_t table)
{
    notedTable_ = table;
    noted_.clear();
}

void DatastreamWriter::stopNoting()
{
    notedTable_.reset();
    noted_.clear();
}

uint64_t DatastreamWriter::lastNoted(int64_t replId) const
{
    auto it = noted_.find(replId);
    return it != noted_.end() ? it->second : 0;
}

void DatastreamWriter::forgetNotedBelow(uint64_t sequence)
{
    // A note equal to `sequence` stays: with notes 5, 8 and 9, a call with 8 drops just 5.
    std::erase_if(noted_, [&](const auto &entry) { return entry.second < sequence; });
}

void DatastreamWriter::note(uint32_t table, int64_t replId, uint64_t sequence)
{
    // An empty optional equals no table number, not even 0, so nothing is noted before noteWrites
    // or after stopNoting. A later write replaces the note of an earlier one.
    if (notedTable_ == table)
        noted_[replId] = sequence;
}

uint32_t DatastreamWriter::flush(int64_t waitMs)
{
    return window_ != nullptr ? window_->flush(waitMs) : W6ERR_OK;
}

// Neither flushes nor informs the window, and takes no note: the record has no fixed place among
// the queued ones.
uint32_t DatastreamWriter::publishRecordAsync(uint32_t table, int64_t replId, const std::vector<uint8_t> &message)
{
    std::string subject = repl::recordSubject(scheme_.name, table, replId);
    return codeOf(js_PublishAsync(js_, subject.c_str(), message.data(), static_cast<int>(message.size()), nullptr));
}

uint32_t DatastreamWriter::completeAsync(int64_t waitMs)
{
    jsPubOptions options;
    jsPubOptions_Init(&options);
    options.MaxWait = waitMs;
    return codeOf(js_PublishAsyncComplete(js_, &options));
}

uint32_t DatastreamWriter::purgeRecord(uint32_t table, int64_t replId)
{
    if (uint32_t code = flush(); code != W6ERR_OK)
        return code;
    // Found and deleted by sequence: a purge by subject makes the server
    // look through the whole stream (tens of milliseconds on a stream of
    // 100,000 messages against under one for these two requests).
    std::string subject = repl::recordSubject(scheme_.name, table, replId);
    // Each round removes the newest message of the subject. A log holding versions at 4, 9 and 12
    // loses 12, then 9, then 4, and the fourth lookup finds nothing and ends the loop.
    for (;;) {
        natsMsg *msg = nullptr;
        jsErrCode jerr = static_cast<jsErrCode>(0);
        natsStatus s = js_GetLastMsg(&msg, js_, stream_.c_str(), subject.c_str(), nullptr, &jerr);
        if (s == NATS_NOT_FOUND || jerr == JSNoMessageFoundErr)
            return W6ERR_OK;
        if (s != NATS_OK)
            return codeOf(s, jerr);
        uint64_t sequence = natsMsg_GetSequence(msg);
        natsMsg_Destroy(msg);
        if (uint32_t code = removeMessage(sequence); code != W6ERR_OK)
            return code;
        if (onePerSubject_)
            return W6ERR_OK;
    }
}

uint32_t DatastreamWriter::removeMessage(uint64_t sequence)
{
    if (uint32_t code = flush(); code != W6ERR_OK)
        return code;
    jsErrCode jerr = static_cast<jsErrCode>(0);
    natsStatus s = js_DeleteMsg(js_, stream_.c_str(), sequence, nullptr, &jerr);
    // Gone already (replaced by a later version, or removed before) is fine.
    return s == NATS_NOT_FOUND || jerr == JSSequenceNotFoundErr ? W6ERR_OK : codeOf(s, jerr);
}

uint32_t DatastreamWriter::trimRecords(uint64_t sequence)
{
    if (uint32_t code = flush(); code != W6ERR_OK)
        return code;
    // Without this filter the purge would take every message below the sequence, an older scheme
    // message included. The bound itself stays: with 100, record message 99 goes and 100 is kept.
    std::string subject = repl::streamPrefix(scheme_.name) + ".r.>";
    jsOptions options;
    jsOptions_Init(&options);
    options.Stream.Purge.Subject = subject.c_str();
    options.Stream.Purge.Sequence = sequence;
    jsErrCode jerr = static_cast<jsErrCode>(0);
    return codeOf(js_PurgeStream(js_, stream_.c_str(), &options, &jerr));
}

uint32_t DatastreamWriter::publishCleared(const std::vector<repl::ClearedEntry> &entries)
{
    if (uint32_t code = flush(); code != W6ERR_OK)
        return code;
    std::vector<uint8_t> body = repl::encodeCleared(entries);
    uint64_t sequence = 0;
    uint32_t code = publishWaiting(js_, repl::clearedSubject(scheme_.name), body.data(), body.size(), sequence);
    if (code == W6ERR_OK && window_ != nullptr)
        window_->written(sequence);
    return code;
}

} // namespace w6::feed
