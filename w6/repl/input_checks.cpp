/*
 * Judges a cleared notice by its own entries alone, and a scheme with a new life number by the
 * oldest sequence the router says the stream still holds.
 */
#include "repl/input_checks.h"

#include "common/fault_point.h"

namespace w6::repl {

bool clearedWithinPosition(const std::vector<ClearedEntry> &entries, uint64_t sequence, std::string &why)
{
    for (const ClearedEntry &entry : entries) {
        // The notice's own place still passes: at sequence 10, revision 10 is accepted and 11
        // refused.
        if (entry.revision < 0 || static_cast<uint64_t>(entry.revision) > sequence) {
            why = "cleared notice for table " + std::to_string(entry.table) + " up to revision " +
                  std::to_string(entry.revision) + ", beyond its own position";
            return false;
        }
    }
    return true;
}

ResetCheck resetBefore(jsCtx *js, const std::string &stream, uint64_t sequence)
{
    static FaultPoint asks("js_GetStreamInfo");
    if (uint32_t injected = 0; asks.hit(injected))
        return ResetCheck::Unanswered;
    jsStreamInfo *info = nullptr;
    jsErrCode jerr = static_cast<jsErrCode>(0);
    if (js_GetStreamInfo(&info, js, stream.c_str(), nullptr, &jerr) != NATS_OK)
        return ResetCheck::Unanswered;
    // For a scheme at 40, FirstSeq 40 means reset, 12 means older messages remain.
    bool reset = info->State.FirstSeq >= sequence;
    jsStreamInfo_Destroy(info);
    return reset ? ResetCheck::Reset : ResetCheck::OlderRemain;
}

} // namespace w6::repl
