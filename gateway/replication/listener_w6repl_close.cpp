// Close: ends the stream and hands the client its resume state text, then
// MV_MSG_CLOSE with the close reason.
#include "replication/listener_w6repl.h"
#include "replication/resume_text.h"

namespace morva {

// Must run while the stream that fed the client still has its handle, since the resume data is
// read from it. A failure before the first message leaves the client untold, and closeOnFailure
// relies on the returned code for that.
uint32_t ListenerW6Repl::sendCloseMessages(uint32_t reason)
{
    logInfo("sendCloseMessages: send close message.");
    W6HDATASTREAM stream =
        mode_ == kModeSnapshot && snapshotDatastream_ != nullptr ? snapshotDatastream_.get() : datastream_.get();
    if (RefusedTally refused = refusedSoFar(); refused.count != 0)
        logError("sendCloseMessages: %s.", refused.report().c_str());
    uint32_t length = 0;
    // Called without a buffer, the function reports the needed length through this particular
    // code, so even W6ERR_OK counts as a failure here.
    if (W6ReplGetResumeData(stream, nullptr, &length) != W6ERR_COMMON_REAL_SIZE_RETURNED) {
        logInfo("sendCloseMessages: internal error W6ReplGetResumeData !=W6ERR_COMMON_REAL_SIZE_RETURNED.");
        return MV_ERR_INTERNAL;
    }
    std::vector<uint8_t> resume(length, 0);
    if (uint32_t code = W6ReplGetResumeData(stream, resume.data(), &length); code != W6ERR_OK) {
        logPlatformFailure("sendCloseMessages", "W6ReplGetResumeData", code);
        return MV_ERR_INTERNAL;
    }
    resume.resize(length);
    std::string text = encodeResumeText(resume.data(), resume.size());
    // The size includes the ending zero byte: a text of 40 characters is sent as 41 bytes.
    tell("sendCloseMessages: msg replstate callback", MV_MSG_REPL_STATE, text.c_str(), text.size() + 1);
    tell("sendCloseMessages: msg close callback", MV_MSG_CLOSE, &reason, sizeof reason);
    return MV_ERR_OK;
}

uint32_t ListenerW6Repl::close()
{
    bool told = false;
    return closeWith(0, told);
}

void ListenerW6Repl::closeOnFailure(uint32_t reason)
{
    // One close message, with the cause: a 0 would read as a normal end.
    bool told = false;
    closeWith(reason, told);
    // Reached when closing failed before the messages went out; the client then gets the reason
    // without a resume text. A failure after them sends no second close message.
    if (!told)
        tell("sendCloseMessages: msg close callback", MV_MSG_CLOSE, &reason, sizeof reason);
}

// The order matters: streams are closed first, then the resume data is read, and only then is the
// snapshot stream freed.
uint32_t ListenerW6Repl::closeWith(uint32_t reason, bool &told)
{
    logInfo("close: listener close.");
    userScheme_.reset();
    streamScheme_.reset();
    if (snapshotDatastream_ != nullptr) {
        if (uint32_t code = W6ReplCloseDatastream(snapshotDatastream_.get()); code != W6ERR_OK)
            logPlatformFailure("close", "W6ReplCloseDatastream", code);
    }
    descriptor_.reset();
    if (uint32_t code = W6ReplCloseDatastream(datastream_.get()); code != W6ERR_OK) {
        logPlatformFailure("close", "W6ReplCloseDatastream", code);
        return MV_ERR_INTERNAL;
    }
    if (uint32_t code = sendCloseMessages(reason); code != MV_ERR_OK) {
        logFailure("close", "sendCloseMessages", code);
        return code;
    }
    told = true;
    if (snapshotDatastream_ != nullptr) {
        // The refusal count lives in the stream and would be lost with it.
        carryRefused(snapshotDatastream_.get());
        if (uint32_t code = freeNow(snapshotDatastream_); code != W6ERR_OK) {
            logPlatformFailure("close", "W6ReplFreeDatastream", code);
            return MV_ERR_INTERNAL;
        }
    }
    // Reset last, because sendCloseMessages picks its stream by mode_.
    mode_ = kModeOnline;
    return MV_ERR_OK;
}

} // namespace morva
