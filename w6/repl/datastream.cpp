#include "repl/datastream.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <cstring>

#include "mq/jetstream_answers.h"
#include "mq/message_codec.h"
#include "repl/stream_layout.h"
#include "repl/input_checks.h"
#include "scheme/record_layout.h"
#include "scheme/scheme_handles.h"
#include "scheme/scheme_text.h"

namespace w6::repl {
namespace {

bool hasFlag(uint32_t flags, uint32_t flag)
{
    return (flags & flag) == flag;
}

bool onlineOnly(uint32_t flags)
{
    return hasFlag(flags, W6REPL_OPEN_ONLINE) && !hasFlag(flags, W6REPL_OPEN_SNAPSHOT_ONLINE);
}

bool snapshotOnly(uint32_t flags)
{
    return (flags & (W6REPL_OPEN_SNAPSHOT_ONLINE | W6REPL_OPEN_ONLINE)) == 0;
}

// Every table of the client's scheme must be a table of the stream with the
// same record, so that the record bytes mean the same on both sides.
bool fitsServer(const Scheme &client, const Scheme &server)
{
    for (const SchemeTable &table : client.tables) {
        const SchemeTable *match = server.findTable(table.name);
        if (match == nullptr || !sameRecordShape(table, *match))
            return false;
    }
    return !client.tables.empty();
}

// The subject filter a consumer of the stream needs: none when the stream
// holds nothing but the datastream's subjects.  The server makes a filtered
// consumer by walking the stream, which takes seconds to minutes on a big
// one; an unfiltered consumer is made at once and delivers the same.
std::string consumerFilter(const jsStreamConfig &config, const std::string &datastreamSubjects)
{
    if (config.Mirror != nullptr)
        return config.Mirror->FilterSubject == nullptr || datastreamSubjects == config.Mirror->FilterSubject
                   ? std::string()
                   : datastreamSubjects;
    bool onlyOurs = config.SubjectsLen == 1 && datastreamSubjects == config.Subjects[0];
    return onlyOurs ? std::string() : datastreamSubjects;
}

bool schemeFailure(uint32_t code)
{
    return code == W6ERR_REPL_SCHEME_MISMATCH || (code & 0xF000u) == (W6ERR_SCHEME_NOT_FOUND & 0xF000u);
}

} // namespace

Datastream::~Datastream()
{
    close();
    magic_ = 0;
}

bool Datastream::releaseNow()
{
    if (busy_ == 0)
        return true;
    freeRequested_ = true;
    return false;
}

uint32_t Datastream::open(W6HCONN conn, const char *name, uint32_t flags, W6ReplCallback callback,
                          void *context, W6HSCHEME scheme, const void *resume, uint32_t resumeLength)
{
    if (state_ != W6REPL_DATASTREAM_STATE_CLOSED)
        return W6ERR_REPL_BAD_STATE;
    if (conn->jetStream() == nullptr || !conn->core())
        return W6ERR_MQ_NOT_CONNECTED;
    // The client of a reopened datastream holds what the last open gave it,
    // of that open's life.
    uint32_t lastLife = opened_ ? resume_.lifeNumber : 0;
    ++generation_;
    conn_ = conn;
    name_ = name;
    flags_ = flags;
    callback_ = callback;
    context_ = context;
    user_ = scheme != nullptr ? scheme->model : nullptr;
    server_.reset();
    client_.reset();
    serverText_.clear();
    followServer_ = true;
    knownLife_ = user_ && user_->lifeNumber != 0 ? user_->lifeNumber : lastLife;
    haveRequest_ = false;
    caughtUp_ = false;
    inTransaction_ = false;
    recovering_ = false;
    checkingLink_ = false;
    refused_ = RefusedInput();
    lossesAtOpen_ = conn->core()->lossCount();

    uint32_t code = readStream();
    if (code == W6ERR_MQ_NOT_CONNECTED || code == W6ERR_MQ_TIMEOUT || code == W6ERR_NO_MEMORY ||
        code == W6ERR_REPL_STREAM_UNAVAILABLE || code == W6ERR_MQ_PERMISSION_DENIED)
        return code; // nothing started: the caller sees the failure at once, the last resume data stays
    // From here on the datastream is opened: it has resume data, even when
    // it fails or closes before delivering anything.
    opened_ = true;
    resume_ = ResumeState();
    resumeGiven_ = false;
    targetId_ = conn->addTarget(this);
    state_ = W6REPL_DATASTREAM_STATE_OPENING;
    if (code == W6ERR_REPL_NO_STREAM || code == W6ERR_SCHEME_NOT_FOUND) {
        fail(W6REPL_EVENT_NO_STREAM, code, true);
        return W6ERR_OK;
    }
    if (code != W6ERR_OK) {
        // Only a scheme that does not read is a mismatch; any other failure
        // keeps its own code.
        fail(schemeFailure(code) ? W6REPL_EVENT_SCHEME_MISMATCH : W6REPL_EVENT_LINK_LOST, code, true);
        return W6ERR_OK;
    }
    if (resume != nullptr && resumeLength != 0) {
        if (!decodeResume(static_cast<const uint8_t *>(resume), resumeLength, resume_)) {
            resume_ = ResumeState();
            fail(W6REPL_EVENT_BAD_RESUME, W6ERR_REPL_BAD_RESUME, true);
            return W6ERR_OK;
        }
        knownLife_ = resume_.lifeNumber;
        // A position the stream never reached belongs to another store.
        if (resume_.lifeNumber == server_->lifeNumber && resume_.position > lastSequence_) {
            fail(W6REPL_EVENT_BAD_RESUME, W6ERR_REPL_BAD_RESUME, true);
            return W6ERR_OK;
        }
        resumeGiven_ = true;
    }
    queueEvent(W6REPL_EVENT_OPENED, 0);
    if (hasFlag(flags_, W6REPL_OPEN_WAIT_SCHEME)) {
        phase_ = Phase::WaitScheme;
        return W6ERR_OK;
    }
    if (!acceptClientScheme(user_ ? user_ : server_))
        return W6ERR_OK;
    afterScheme();
    return W6ERR_OK;
}

uint32_t Datastream::readStream()
{
    jsCtx *js = conn_->jetStream();
    jsStreamInfo *info = nullptr;
    jsErrCode jerr = static_cast<jsErrCode>(0);
    natsStatus s = js_GetStreamInfo(&info, js, name_.c_str(), nullptr, &jerr);
    if (s == NATS_NOT_FOUND || jerr == JSStreamNotFoundErr)
        return W6ERR_REPL_NO_STREAM;
    if (s != NATS_OK)
        return streamRequestFailure(s, jerr, *conn_);
    const jsStreamConfig *config = info->Config;
    origin_ = config->Mirror != nullptr && config->Mirror->Name != nullptr ? config->Mirror->Name : name_;
    snapshotSource_ = snapshotSourceOf(config->Description != nullptr ? config->Description : "");
    lastSequence_ = info->State.LastSeq;
    caughtUpAt_ = lastSequence_;
    replicas_ = static_cast<int>(config->Replicas);
    filter_ = consumerFilter(*config, streamPrefix(origin_) + ".>");
    jsStreamInfo_Destroy(info);
    if (!validStreamName(origin_))
        return W6ERR_REPL_NO_STREAM;
    firstRecord_ = lastSequence_ + 1;
    if (!snapshotSource_.empty()) {
        // Where the records begin: a stream that was trimmed has no records
        // before that, and a client behind it must catch up elsewhere.  Asked
        // of the stream itself: a direct get could be answered by a mirror.
        std::string api = "$JS.API.STREAM.MSG.GET." + name_;
        std::string query = "{\"seq\":1,\"next_by_subj\":\"" + streamPrefix(origin_) + ".r.>\"}";
        natsMsg *answer = nullptr;
        s = natsConnection_Request(&answer, conn_->nats(), api.c_str(), query.data(), static_cast<int>(query.size()),
                                   conn_->settings().timeoutMs);
        if (s == NATS_OK) {
            if (std::optional<uint64_t> first = mq::messageSequence(
                    std::string_view(natsMsg_GetData(answer), static_cast<size_t>(natsMsg_GetDataLength(answer)))))
                firstRecord_ = *first;
            natsMsg_Destroy(answer);
        }
    }

    natsMsg *text = nullptr;
    std::string subject = schemeSubject(origin_);
    s = js_GetLastMsg(&text, js, name_.c_str(), subject.c_str(), nullptr, &jerr);
    if (s == NATS_NOT_FOUND || jerr == JSNoMessageFoundErr)
        return W6ERR_SCHEME_NOT_FOUND; // a stream, but no datastream
    if (s != NATS_OK)
        return streamRequestFailure(s, jerr, *conn_);
    serverText_.assign(natsMsg_GetData(text), static_cast<size_t>(natsMsg_GetDataLength(text)));
    natsMsg_Destroy(text);
    auto model = std::make_shared<Scheme>();
    if (uint32_t code = schemeFromText(serverText_, origin_, *model); code != W6ERR_OK)
        return code;
    for (const SchemeTable &table : model->tables) {
        if (!isReplicatedTable(table))
            return W6ERR_REPL_SCHEME_MISMATCH;
    }
    server_ = std::move(model);
    return W6ERR_OK;
}

void Datastream::queueEvent(int32_t event, uint32_t code)
{
    if (conn_ == nullptr)
        return;
    conn_->core()->queue().pushMessage(mq::Delivery{nullptr, targetId_, event, code}, false);
}

void Datastream::fail(int32_t event, uint32_t code, bool queued)
{
    consumer_.stop();
    state_ = W6REPL_DATASTREAM_STATE_FAILED;
    phase_ = Phase::Finished;
    if (queued)
        queueEvent(event, code);
    else
        emit(event, code, &code, sizeof code);
}

bool Datastream::acceptClientScheme(std::shared_ptr<const Scheme> scheme)
{
    if (!scheme || !fitsServer(*scheme, *server_)) {
        fail(W6REPL_EVENT_SCHEME_MISMATCH, W6ERR_REPL_SCHEME_MISMATCH, true);
        return false;
    }
    followServer_ = scheme == server_;
    client_ = std::move(scheme);
    mapTables();
    return true;
}

void Datastream::mapTables()
{
    serverToClient_.assign(server_->tables.size(), -1);
    recordSize_.assign(server_->tables.size(), 0);
    for (size_t i = 0; i < server_->tables.size(); ++i) {
        recordSize_[i] = layoutRecord(server_->tables[i]).size;
        for (size_t k = 0; k < client_->tables.size(); ++k) {
            if (client_->tables[k].name == server_->tables[i].name)
                serverToClient_[i] = static_cast<int32_t>(k);
        }
    }
    resumeSlot_.assign(client_->tables.size(), 0);
    for (size_t k = 0; k < client_->tables.size(); ++k) {
        const std::string &table = client_->tables[k].name;
        resume_.setLast(table, resume_.lastOf(table));
        for (size_t slot = 0; slot < resume_.tables.size(); ++slot) {
            if (resume_.tables[slot].first == table)
                resumeSlot_[k] = slot;
        }
    }
}

void Datastream::afterScheme()
{
    uint32_t life = server_->lifeNumber;
    bool lifeChanged = knownLife_ != 0 && knownLife_ != life;
    if (lifeChanged) {
        // Positions of another life mean nothing here: start over.
        ResumeState fresh;
        resume_ = fresh;
        resumeGiven_ = false;
        mapTables();
    }
    resume_.lifeNumber = life;
    // Only a real change: the client empties its tables on this event.
    if (lifeChanged)
        queueEvent(W6REPL_EVENT_LIFENUM, life);
    queueEvent(W6REPL_EVENT_SCHEME_SET, 0);
    state_ = W6REPL_DATASTREAM_STATE_OPEN;
    if (hasFlag(flags_, W6REPL_OPEN_WAIT_REQUEST)) {
        phase_ = Phase::WaitRequest;
        return;
    }
    startStreaming();
}

void Datastream::startStreaming()
{
    size_t tables = client_->tables.size();
    if (!haveRequest_) {
        startRevision_.assign(tables, 1);
        for (size_t k = 0; k < tables; ++k)
            startRevision_[k] = resume_.tables[resumeSlot_[k]].second + 1;
    }
    // Resume data carries a position even when it is 0 (nothing processed
    // yet): resuming from it replays from the start.
    bool havePosition = haveRequest_ || resumeGiven_;
    phase_ = Phase::Streaming;
    if (onlineOnly(flags_) && !havePosition) {
        // What comes after the stream's end at open is new.  That end is
        // the position, so a reopen from this datastream's resume data
        // misses nothing written after this open.
        resume_.position = lastSequence_;
        if (uint32_t code = startConsumer(lastSequence_ + 1); code != W6ERR_OK) {
            fail(W6REPL_EVENT_LINK_LOST, code, true);
            return;
        }
        caughtUp_ = true;
        queueEvent(W6REPL_EVENT_ONLINE, 0);
        return;
    }
    uint64_t start = 1;
    if (haveRequest_) {
        int64_t lowest = *std::min_element(startRevision_.begin(), startRevision_.end());
        start = lowest < 1 ? 1 : static_cast<uint64_t>(lowest);
    } else if (resume_.position != 0) {
        start = resume_.position + 1;
    }
    if (onlineOnly(flags_) && !snapshotSource_.empty() && start < firstRecord_) {
        // The stream no longer holds everything after the client's position:
        // the client catches up from the snapshot source first.
        queueEvent(W6REPL_EVENT_NOTICE, W6ERR_REPL_REDIRECT);
        phase_ = Phase::Finished;
        return;
    }
    if (uint32_t code = startConsumer(start); code != W6ERR_OK) {
        fail(W6REPL_EVENT_LINK_LOST, code, true);
        return;
    }
    if (start > lastSequence_) {
        // Nothing to replay: the stream is caught up from the start.
        caughtUp_ = true;
        queueEvent(snapshotOnly(flags_) ? W6REPL_EVENT_SNAPSHOT_DONE : W6REPL_EVENT_ONLINE, 0);
        if (snapshotOnly(flags_)) {
            consumer_.stop();
            phase_ = Phase::Finished;
        }
    }
}

uint32_t Datastream::close()
{
    if (state_ == W6REPL_DATASTREAM_STATE_CLOSED)
        return W6ERR_OK;
    consumer_.stop();
    if (conn_ != nullptr)
        conn_->removeTarget(targetId_);
    ++generation_;
    targetId_ = 0;
    state_ = W6REPL_DATASTREAM_STATE_CLOSED;
    phase_ = Phase::Idle;
    return W6ERR_OK;
}

uint32_t Datastream::resumeData(void *buffer, uint32_t *length) const
{
    if (!opened_) {
        *length = 0;
        return W6ERR_OK;
    }
    std::vector<uint8_t> bytes = encodeResume(resume_);
    uint32_t size = static_cast<uint32_t>(bytes.size());
    if (buffer == nullptr || *length < size) {
        *length = size;
        return W6ERR_COMMON_REAL_SIZE_RETURNED;
    }
    std::memcpy(buffer, bytes.data(), size);
    *length = size;
    return W6ERR_OK;
}

uint32_t Datastream::clientScheme(W6HSCHEME *out) const
{
    if (!client_)
        return W6ERR_REPL_BAD_STATE;
    *out = new W6Scheme(client_);
    return W6ERR_OK;
}

uint32_t Datastream::serverScheme(W6HSCHEME *out) const
{
    if (!server_)
        return W6ERR_REPL_BAD_STATE;
    *out = new W6Scheme(server_);
    return W6ERR_OK;
}

uint32_t Datastream::setScheme(W6HSCHEME scheme)
{
    if (phase_ != Phase::WaitScheme)
        return W6ERR_REPL_BAD_STATE;
    if (!acceptClientScheme(scheme->model))
        return W6ERR_OK; // told through event 8
    afterScheme();
    return W6ERR_OK;
}

uint32_t Datastream::request(const int64_t *revisions, uint32_t count)
{
    if (phase_ != Phase::WaitRequest)
        return W6ERR_REPL_BAD_STATE;
    if (count != client_->tables.size() || (count != 0 && revisions == nullptr))
        return W6ERR_INVALID_ARGUMENT;
    startRevision_.assign(revisions, revisions + count);
    for (int64_t &revision : startRevision_)
        revision = revision < 1 ? 1 : revision;
    haveRequest_ = count != 0;
    startStreaming();
    return W6ERR_OK;
}

bool Datastream::call(W6HRECORD record, uint32_t table, W6HMSG msg)
{
    uint64_t generation = generation_;
    ++busy_;
    callback_(record, table, msg, context_);
    --busy_;
    return generation == generation_ && !freeRequested_;
}

bool Datastream::emit(int32_t event, uint32_t code, const void *body, size_t size)
{
    eventMsg_.setInt32(mq::kFieldType, event);
    if (body == nullptr) {
        body = &code;
        size = sizeof code;
    }
    eventMsg_.setBody(body, size);
    return call(nullptr, 0, &eventMsg_);
}

void Datastream::deliverEvent(mq::HandedOut &origin, W6HMSG msg)
{
    if (origin.event == W6REPL_EVENT_NOTICE && origin.code == W6ERR_REPL_REDIRECT)
        msg->setText(mq::kFieldRedirect, snapshotSource_);
    if (!call(nullptr, 0, msg))
        return;
    // The callback of "opened" is where a filtered scheme is set; a client
    // that set none there gets the stream unfiltered rather than never.
    if (origin.event == W6REPL_EVENT_OPENED && phase_ == Phase::WaitScheme &&
        acceptClientScheme(user_ ? user_ : server_))
        afterScheme();
}

void Datastream::connectionClosed()
{
    consumer_.stop();
    conn_ = nullptr;
    targetId_ = 0;
    if (state_ != W6REPL_DATASTREAM_STATE_CLOSED) {
        state_ = W6REPL_DATASTREAM_STATE_FAILED;
        phase_ = Phase::Finished;
    }
}

void Datastream::linkLost(W6HMSG msg)
{
    if (state_ == W6REPL_DATASTREAM_STATE_CLOSED || state_ == W6REPL_DATASTREAM_STATE_FAILED ||
        conn_ == nullptr || conn_->core()->lossCount() == lossesAtOpen_)
        return;
    // Told while the router is away: the client closes, and reopens from its
    // own positions once it can.
    consumer_.stop();
    state_ = W6REPL_DATASTREAM_STATE_FAILED;
    phase_ = Phase::Finished;
    call(nullptr, 0, msg);
    deleteIfReleased();
}

void Datastream::deleteIfReleased()
{
    if (freeRequested_ && busy_ == 0)
        delete this; // the handle was freed inside a callback
}

void Datastream::deliver(mq::HandedOut &origin, W6HMSG msg)
{
    deliverMessage(origin, msg);
    deleteIfReleased();
}

void Datastream::deliverMessage(mq::HandedOut &origin, W6HMSG msg)
{
    if (origin.nats == nullptr) {
        if (origin.event != mq::LinkCore::kConsumerTrouble)
            deliverEvent(origin, msg);
        else if (origin.code == static_cast<uint32_t>(NATS_NOT_PERMITTED))
            deniedConsumer();
        else if (origin.code != 0 || checkingLink_)
            checkLinkThenRecover(origin.code); // a report, or the wake-up of a check
        else
            recoverConsumer(std::chrono::steady_clock::now()); // the wake-up of a retry
        return;
    }
    if (phase_ != Phase::Streaming)
        return;
    uint64_t sequence = 0;
    uint64_t pending = 0;
    uint64_t delivered = 0;
    const char *reply = natsMsg_GetReply(origin.nats);
    if (reply == nullptr || !parseAckSubject(reply, sequence, pending, delivered))
        return; // not a message of our consumer
    if (!consumer_.inOrder(delivered)) {
        recoverConsumer(std::chrono::steady_clock::now());
        return;
    }
    consumer_.taken(origin.nats);
    if (sequence <= resume_.position)
        return; // seen already (a consumer that restarted after a loss)
    SubjectKind kind = classifySubject(natsMsg_GetSubject(origin.nats));
    bool going = true;
    switch (kind.kind) {
    case SubjectKind::Record:
        going = handleRecord(origin.nats, kind.table, sequence, msg);
        break;
    case SubjectKind::Scheme:
        going = handleScheme(origin.nats, sequence);
        break;
    case SubjectKind::Cleared:
        going = handleCleared(origin.nats, sequence);
        break;
    case SubjectKind::Other:
        break;
    }
    if (!going || phase_ != Phase::Streaming)
        return;
    if (sequence > resume_.position)
        resume_.position = sequence;
    // Caught up once the replay reaches what the stream held at open, or the
    // consumer has nothing more for now.  The pending count alone is no
    // measure: records ahead of the replay that are replaced meanwhile (one
    // message per subject) keep it above zero while the stream is written.
    if (!caughtUp_ && (pending == 0 || (sequence >= caughtUpAt_ && !clearingAhead(sequence)))) {
        caughtUp_ = true;
        if (snapshotOnly(flags_)) {
            consumer_.stop();
            phase_ = Phase::Finished;
            emit(W6REPL_EVENT_SNAPSHOT_DONE, 0);
        } else {
            emit(W6REPL_EVENT_ONLINE, 0);
        }
    }
}

// A clearing purges deletions after its notice: a replay that passed a
// purged deletion without seeing it holds a record the stream no longer has
// until it reaches the notice.  So the replay is caught up only once it is
// past the last notice too.
bool Datastream::clearingAhead(uint64_t sequence)
{
    natsMsg *notice = nullptr;
    jsErrCode jerr = static_cast<jsErrCode>(0);
    std::string subject = clearedSubject(origin_);
    if (js_GetLastMsg(&notice, conn_->jetStream(), name_.c_str(), subject.c_str(), nullptr, &jerr) != NATS_OK)
        return false;
    uint64_t at = natsMsg_GetSequence(notice);
    natsMsg_Destroy(notice);
    if (at <= sequence)
        return false;
    caughtUpAt_ = at;
    return true;
}

bool Datastream::handleRecord(natsMsg *nats, uint32_t serverTable, uint64_t sequence, W6HMSG msg)
{
    if (serverTable >= serverToClient_.size() || serverToClient_[serverTable] < 0)
        return true;
    auto client = static_cast<uint32_t>(serverToClient_[serverTable]);
    if (static_cast<int64_t>(sequence) < startRevision_[client])
        return true;
    const SchemeTable &table = server_->tables[serverTable];
    size_t size = recordSize_[serverTable];
    size_t fields = table.fields.size();
    size_t length = static_cast<size_t>(natsMsg_GetDataLength(nats));
    const auto *data = reinterpret_cast<const uint8_t *>(natsMsg_GetData(nats));
    bool withNulls = length == size + fields;
    if (length != size && !withNulls) {
        refused_.refuse(sequence, "record of " + std::to_string(length) + " bytes for table " + table.name +
                                      ", which takes " + std::to_string(size));
        return true; // malformed: refused, it is no record of this table
    }
    if (withNulls) {
        for (size_t i = 0; i < fields; ++i) {
            if (data[size + i] > kFieldUndefined) {
                refused_.refuse(sequence, "record for table " + table.name + " with a bad null mark");
                return true;
            }
        }
    }
    const char *marks = nullptr;
    if (natsMsgHeader_Get(nats, kTransactionHeader, &marks) != NATS_OK)
        marks = nullptr;
    bool begins = marks != nullptr && marks[0] == 'B';
    bool commits = marks != nullptr && std::strchr(marks, 'C') != nullptr;
    if (begins && !inTransaction_) {
        inTransaction_ = true;
        if (!emit(W6REPL_EVENT_TN_BEGIN, 0))
            return false;
    }
    record_.reset(size, fields);
    std::memcpy(record_.data(), data, size);
    // The record's revision is its place in the stream.
    auto revision = static_cast<int64_t>(sequence);
    std::memcpy(record_.data() + 8, &revision, sizeof revision);
    record_.setHasNulls(withNulls);
    if (withNulls)
        std::memcpy(record_.nulls(), data + size, fields);
    resume_.tables[resumeSlot_[client]].second = revision;
    resume_.position = sequence;
    if (!call(&record_, client, msg))
        return false;
    if (commits && inTransaction_) {
        inTransaction_ = false;
        return emit(W6REPL_EVENT_TN_COMMIT, 0);
    }
    return true;
}

bool Datastream::handleScheme(natsMsg *nats, uint64_t sequence)
{
    std::string text(natsMsg_GetData(nats), static_cast<size_t>(natsMsg_GetDataLength(nats)));
    if (text == serverText_)
        return true;
    auto model = std::make_shared<Scheme>();
    uint32_t code = schemeFromText(text, origin_, *model);
    for (size_t i = 0; code == W6ERR_OK && i < model->tables.size(); ++i) {
        if (!isReplicatedTable(model->tables[i]))
            code = W6ERR_REPL_SCHEME_MISMATCH;
    }
    // Only a well-formed scheme is taken; anything else is refused and the
    // stream goes on under the scheme it has.
    if (code != W6ERR_OK) {
        refused_.refuse(sequence, std::string("scheme that does not read: ") + W6ErrGetDescrStr(code));
        return true;
    }
    uint32_t oldLife = server_->lifeNumber;
    if (model->lifeNumber != oldLife) {
        switch (resetBefore(conn_->jetStream(), name_, sequence)) {
        case ResetCheck::Reset:
            break;
        case ResetCheck::OlderRemain:
            refused_.refuse(sequence, "scheme of life " + std::to_string(model->lifeNumber) +
                                          " while older messages remain: no reset");
            return true;
        case ResetCheck::Unanswered:
            // Refusing a true reset would leave the tables of the old life
            // behind; taking a forged one would empty them.  The scheme is
            // read again, and asked about again, from a new consumer (or,
            // with the link gone, from the client's resume).
            recoverConsumer(std::chrono::steady_clock::now());
            return false;
        }
    }
    bool shapeChanged = !equalSchemes(*model, *server_, 2);
    serverText_ = std::move(text);
    std::shared_ptr<const Scheme> server = std::move(model);
    server_ = server;
    if (server_->lifeNumber != oldLife) {
        resume_.lifeNumber = server_->lifeNumber;
        if (!emit(W6REPL_EVENT_LIFENUM, server_->lifeNumber))
            return false;
    }
    if (!shapeChanged) {
        mapTables();
        return true;
    }
    if (followServer_) {
        client_ = server_;
        mapTables();
        return emit(W6REPL_EVENT_SCHEME_SET, 0);
    }
    if (!fitsServer(*client_, *server_)) {
        fail(W6REPL_EVENT_SCHEME_MISMATCH, W6ERR_REPL_SCHEME_MISMATCH, false);
        return false;
    }
    mapTables();
    return true;
}

bool Datastream::handleCleared(natsMsg *nats, uint64_t sequence)
{
    std::vector<ClearedEntry> entries;
    const auto *data = reinterpret_cast<const uint8_t *>(natsMsg_GetData(nats));
    if (!decodeCleared(data, static_cast<size_t>(natsMsg_GetDataLength(nats)), entries)) {
        refused_.refuse(sequence, "cleared notice that does not read");
        return true;
    }
    if (std::string why; !clearedWithinPosition(entries, sequence, why)) {
        refused_.refuse(sequence, why);
        return true;
    }
    std::vector<ClearedEntry> mine;
    for (const ClearedEntry &entry : entries) {
        if (entry.table < serverToClient_.size() && serverToClient_[entry.table] >= 0)
            mine.push_back({static_cast<uint32_t>(serverToClient_[entry.table]), entry.revision});
    }
    if (mine.empty())
        return true;
    std::vector<uint8_t> body = encodeCleared(mine);
    return emit(W6REPL_EVENT_CLEAR_DELETED, 0, body.data(), body.size());
}

} // namespace w6::repl
