#include "feed/publish_window.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <thread>

#include "feed/nats_code.h"
#include "w6sys.h"

namespace w6::feed {
namespace {

// How long the window waits without any acknowledgement before the
// messages in flight count as unanswered (and the stream is asked whether
// they landed).  One wait for the whole window, not a timer per message:
// libnats's timer per message would cost more than the publish itself.
constexpr int64_t kAnswerWaitMs = 5000;
// How long a publish waits for room in a full window before it looks again.
constexpr int64_t kStallWaitMs = 50;
constexpr int64_t kLongestPauseMs = 500;
// Set by libnats from jsPubOptions.ExpectLastSeq.
constexpr const char *kExpectedLastHeader = "Nats-Expected-Last-Sequence";

int64_t remainingMs(std::chrono::steady_clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return std::max<int64_t>(1, left.count());
}

bool sameMessage(natsMsg *a, natsMsg *b)
{
    return std::strcmp(natsMsg_GetSubject(a), natsMsg_GetSubject(b)) == 0 &&
           natsMsg_GetDataLength(a) == natsMsg_GetDataLength(b) &&
           std::memcmp(natsMsg_GetData(a), natsMsg_GetData(b), static_cast<size_t>(natsMsg_GetDataLength(a))) == 0;
}

} // namespace

PublishWindow::~PublishWindow()
{
    if (js_ != nullptr) {
        // No refusal may reach this object once it is gone: let what is in
        // flight settle, and take back what does not.
        jsPubOptions options;
        jsPubOptions_Init(&options);
        options.MaxWait = 2000;
        if (js_PublishAsyncComplete(js_, &options) != NATS_OK) {
            natsMsgList pending;
            if (js_PublishAsyncGetPendingList(&pending, js_) == NATS_OK)
                natsMsgList_Destroy(&pending);
        }
    }
    for (Unsettled &kept : kept_)
        natsMsg_Destroy(kept.msg);
    jsCtx_Destroy(js_);
}

uint32_t PublishWindow::open(natsConnection *nc, const std::string &stream, int64_t window)
{
    if (nc == nullptr || window <= 0 || js_ != nullptr)
        return W6ERR_INVALID_ARGUMENT;
    jsOptions options;
    jsOptions_Init(&options);
    options.Wait = 10000;
    options.PublishAsync.MaxPending = window;
    options.PublishAsync.StallWait = kStallWaitMs;
    options.PublishAsync.AckHandler = onAnswer;
    options.PublishAsync.AckHandlerClosure = this;
    if (natsStatus s = natsConnection_JetStream(&js_, nc, &options); s != NATS_OK)
        return codeOf(s);
    stream_ = stream;
    size_ = window;
    if (!streamLast(last_, Clock::now() + std::chrono::milliseconds(options.Wait))) {
        jsCtx_Destroy(js_);
        js_ = nullptr;
        return W6ERR_MQ_TIMEOUT;
    }
    landed_ = last_;
    return W6ERR_OK;
}

void PublishWindow::written(uint64_t sequence)
{
    last_ = sequence;
    noteLanded(sequence);
}

void PublishWindow::noteLanded(uint64_t sequence)
{
    uint64_t before = landed_;
    while (before < sequence && !landed_.compare_exchange_weak(before, sequence)) {
    }
}

uint32_t PublishWindow::publish(natsMsg *msg, uint64_t &sequence, int64_t waitMs)
{
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    if (failing_) {
        if (uint32_t code = settle(deadline); code != W6ERR_OK) {
            sequence = ++last_;
            keep({msg, sequence, false});
            return code;
        }
    }
    sequence = ++last_;
    return send(msg, sequence, deadline);
}

uint32_t PublishWindow::flush(int64_t waitMs)
{
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        if (failing_) {
            if (uint32_t code = settle(deadline); code != W6ERR_OK)
                return code;
        }
        if (uint32_t code = awaitAnswers(deadline); code != W6ERR_OK)
            return code;
        if (!failing_)
            return W6ERR_OK;
    }
}

uint32_t PublishWindow::send(natsMsg *&msg, uint64_t sequence, Clock::time_point deadline)
{
    jsPubOptions options;
    jsPubOptions_Init(&options);
    options.ExpectLastSeq = sequence - 1;
    natsStatus s;
    // NATS_TIMEOUT: the window is full; it empties as acknowledgements come.
    while ((s = js_PublishMsgAsync(js_, &msg, &options)) == NATS_TIMEOUT && Clock::now() < deadline)
        noteSilence();
    if (s == NATS_OK) {
        ++sent_;
        silentSince_.reset();
        return W6ERR_OK;
    }
    keep({msg, sequence, false});
    msg = nullptr;
    return codeOf(s);
}

uint32_t PublishWindow::awaitAnswers(Clock::time_point deadline)
{
    for (;;) {
        jsPubOptions options;
        jsPubOptions_Init(&options);
        options.MaxWait = std::min<int64_t>(remainingMs(deadline), 100);
        natsStatus s = js_PublishAsyncComplete(js_, &options);
        if (s == NATS_OK) {
            silentSince_.reset();
            return W6ERR_OK;
        }
        if (s != NATS_TIMEOUT)
            return codeOf(s);
        if (noteSilence())
            return W6ERR_OK; // all in flight taken back as unanswered
        if (Clock::now() >= deadline)
            return W6ERR_MQ_TIMEOUT;
    }
}

bool PublishWindow::noteSilence()
{
    Clock::time_point now = Clock::now();
    uint64_t answers = answers_;
    if (!silentSince_ || answers != answersBefore_) {
        silentSince_ = now; // an answer came: the silence starts again
        answersBefore_ = answers;
    }
    if (now - *silentSince_ < std::chrono::milliseconds(kAnswerWaitMs))
        return false;
    silentSince_.reset();
    // The acknowledgements of these will not come (a connection that broke
    // with them on the way, a server that went away): whether they landed
    // is asked of the stream.
    natsMsgList pending;
    if (js_PublishAsyncGetPendingList(&pending, js_) != NATS_OK)
        return false;
    for (int i = 0; i < pending.Count; ++i) {
        keep({pending.Msgs[i], sequenceOf(pending.Msgs[i]), true});
        pending.Msgs[i] = nullptr;
    }
    answers_ += static_cast<uint64_t>(pending.Count);
    natsMsgList_Destroy(&pending);
    return true;
}

uint64_t PublishWindow::sequenceOf(natsMsg *msg)
{
    const char *expected = nullptr;
    if (natsMsgHeader_Get(msg, kExpectedLastHeader, &expected) != NATS_OK)
        return 1;
    std::string_view text(expected);
    uint64_t last = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), last);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || last == UINT64_MAX) {
        // Not the sequence the window set: where the message was meant to go is
        // unknown, as for a message without the header.
        std::fprintf(stderr, "w6feed: unreadable %s \"%s\" on a message in flight\n", kExpectedLastHeader, expected);
        return 1;
    }
    return last + 1;
}

uint32_t PublishWindow::settle(Clock::time_point deadline)
{
    while (failing_) {
        if (uint32_t code = awaitAnswers(deadline); code != W6ERR_OK)
            return code;
        std::vector<Unsettled> kept;
        {
            std::lock_guard<std::mutex> guard(keptLock_);
            kept.swap(kept_);
            failing_ = false;
        }
        uint64_t last = 0;
        if (!streamLast(last, deadline)) {
            for (Unsettled &k : kept)
                keep(k);
            pause(deadline);
            if (Clock::now() >= deadline)
                return W6ERR_MQ_TIMEOUT;
            continue;
        }
        std::sort(kept.begin(), kept.end(),
                  [](const Unsettled &a, const Unsettled &b) { return a.sequence < b.sequence; });
        last_ = last;
        noteLanded(last);
        if (uint32_t code = republish(kept, deadline); code != W6ERR_OK)
            return code;
        if (failing_)
            pause(deadline);
        else
            backoffMs_ = 0;
    }
    return W6ERR_OK;
}

uint32_t PublishWindow::republish(std::vector<Unsettled> &kept, Clock::time_point deadline)
{
    uint64_t streamLast = last_;
    for (size_t i = 0; i < kept.size(); ++i) {
        if (landed(kept[i], streamLast)) {
            natsMsg_Destroy(kept[i].msg);
            continue;
        }
        // Its place is right after the stream's last message: the same
        // sequence as announced unless the stream moved on without it.
        uint32_t code = send(kept[i].msg, ++last_, deadline);
        if (code != W6ERR_OK) {
            for (size_t j = i + 1; j < kept.size(); ++j)
                keep({kept[j].msg, ++last_, false});
            return code;
        }
    }
    return W6ERR_OK;
}

bool PublishWindow::landed(const Unsettled &kept, uint64_t streamLast)
{
    if (!kept.maybeStored || kept.sequence > streamLast)
        return false;
    natsMsg *stored = nullptr;
    jsErrCode jerr = static_cast<jsErrCode>(0);
    natsStatus s = js_GetMsg(&stored, js_, stream_.c_str(), kept.sequence, nullptr, &jerr);
    // Gone since: a later version of the same record replaced it, which the
    // stream took only after this one.
    bool same = s != NATS_OK || sameMessage(stored, kept.msg);
    natsMsg_Destroy(stored);
    return same;
}

bool PublishWindow::streamLast(uint64_t &last, Clock::time_point deadline)
{
    jsOptions options;
    jsOptions_Init(&options);
    options.Wait = std::min<int64_t>(remainingMs(deadline), 2000);
    jsStreamInfo *info = nullptr;
    jsErrCode jerr = static_cast<jsErrCode>(0);
    if (js_GetStreamInfo(&info, js_, stream_.c_str(), &options, &jerr) != NATS_OK)
        return false;
    last = info->State.LastSeq;
    jsStreamInfo_Destroy(info);
    return true;
}

void PublishWindow::onAnswer(jsCtx *, natsMsg *msg, jsPubAck *ack, jsPubAckErr *refusal, void *closure)
{
    auto *self = static_cast<PublishWindow *>(closure);
    ++self->answers_;
    if (ack != nullptr || refusal == nullptr) {
        if (ack != nullptr)
            self->noteLanded(ack->Sequence);
        natsMsg_Destroy(msg);
        return;
    }
    // A refusal by the stream or "no stream here" stored nothing; without an
    // answer the message may well be in.
    bool maybeStored = refusal->ErrCode == 0 && refusal->Err != NATS_NO_RESPONDERS;
    self->keep({msg, sequenceOf(msg), maybeStored});
}

void PublishWindow::keep(Unsettled kept)
{
    std::lock_guard<std::mutex> guard(keptLock_);
    kept_.push_back(kept);
    failing_ = true;
}

void PublishWindow::pause(Clock::time_point deadline)
{
    backoffMs_ = std::clamp<int64_t>(backoffMs_ * 2, 10, kLongestPauseMs);
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(backoffMs_, remainingMs(deadline))));
}

} // namespace w6::feed
