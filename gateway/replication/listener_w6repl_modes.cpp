// Mode switching: on a redirect the listener catches up from a snapshot
// source on a second datastream, then reopens its own stream where the
// snapshot source ended.  The resume data carries the position across.
#include "replication/listener_w6repl.h"

namespace morva {

// `present` is false when the stream has nothing to resume from; the
// result is MV_ERR_OK then and the switch does not happen.
uint32_t ListenerW6Repl::takeResumeData(W6HDATASTREAM datastream, std::vector<uint8_t> &bytes, bool &present)
{
    uint32_t length = 0;
    uint32_t code = W6ReplGetResumeData(datastream, nullptr, &length);
    present = code == W6ERR_COMMON_REAL_SIZE_RETURNED;
    if (code == W6ERR_OK)
        return MV_ERR_OK;
    if (!present) {
        logPlatformFailure("switchMode", "W6ReplGetResumeData", code);
        return MV_ERR_INTERNAL;
    }
    bytes.assign(length, 0);
    if (code = W6ReplGetResumeData(datastream, bytes.data(), &length); code != W6ERR_OK) {
        logPlatformFailure("switchMode", "W6ReplGetResumeData", code);
        return MV_ERR_INTERNAL;
    }
    bytes.resize(length);
    return MV_ERR_OK;
}

uint32_t ListenerW6Repl::switchMode(Mode mode)
{
    if (mode == mode_) {
        logError("switchMode: stream already in requested mode.");
        return MV_ERR_INTERNAL;
    }
    std::vector<uint8_t> resume;
    bool present = false;
    if (mode == kModeSnapshot) {
        logInfo("switchMode: switch to snapshot.");
        if (uint32_t code = takeResumeData(datastream_.get(), resume, present); code != MV_ERR_OK || !present)
            return code;
        if (uint32_t code = W6ReplCreateDatastream(Receiver(snapshotDatastream_)); code != W6ERR_OK) {
            logPlatformFailure("switchMode", "W6ReplCreateDatastream", code);
            return MV_ERR_INTERNAL;
        }
        // The main datastream stays open: records of both reach the client.
        if (uint32_t code = W6ReplOpenDatastreamEx(snapshotDatastream_.get(), platform_, redirectAddress_.c_str(),
                                                   openFlags_, eventHandler, this, userScheme_.get(), resume.data(),
                                                   static_cast<uint32_t>(resume.size()));
            code != W6ERR_OK) {
            logPlatformFailure("switchMode", "W6ReplOpenDatastreamEx", code);
            return MV_ERR_INVALIDARGUMENT;
        }
        mode_ = kModeSnapshot;
        return MV_ERR_OK;
    }

    logInfo("switchMode: switch to online.");
    if (snapshotDatastream_ == nullptr) {
        logError("switchMode: internal error, snapshot handle is null.");
        return MV_ERR_INTERNAL;
    }
    if (uint32_t code = takeResumeData(snapshotDatastream_.get(), resume, present); code != MV_ERR_OK || !present)
        return code;
    if (uint32_t code = W6ReplCloseDatastream(snapshotDatastream_.get()); code != W6ERR_OK) {
        logPlatformFailure("switchMode", "W6ReplCloseDatastream", code);
        return MV_ERR_INTERNAL;
    }
    // Both datastreams start their counts again: what they refused so far
    // stays the listener's.
    carryRefused(snapshotDatastream_.get());
    carryRefused(datastream_.get());
    if (uint32_t code = freeNow(snapshotDatastream_); code != W6ERR_OK) {
        logPlatformFailure("switchMode", "W6ReplFreeDatastream", code);
        return MV_ERR_INTERNAL;
    }
    startRevisions_.clear();
    if (uint32_t code = W6ReplCloseDatastream(datastream_.get()); code != W6ERR_OK) {
        logPlatformFailure("switchMode", "W6ReplCloseDatastream", code);
        return MV_ERR_INTERNAL;
    }
    if (uint32_t code = W6ReplOpenDatastreamEx(datastream_.get(), platform_, streamName_.c_str(), openFlags_,
                                               eventHandler, this, userScheme_.get(), resume.data(),
                                               static_cast<uint32_t>(resume.size()));
        code != W6ERR_OK) {
        logPlatformFailure("switchMode", "W6ReplOpenDatastreamEx", code);
        return MV_ERR_INVALIDARGUMENT;
    }
    mode_ = kModeOnline;
    return MV_ERR_OK;
}

} // namespace morva
