/*
 * Fills the stream through a demo market that lives for this call, then asks the server for the
 * count, so the figure is what the stream holds, not a tally of what was sent.
 */
#include "support/preloaded_trades.h"

#include "feed/demo_market.h"
#include "feed/demo_schemes.h"
#include "w6sys.h"

namespace morva::bench {

bool preloadTrades(natsConnection *nc, jsCtx *js, uint64_t wanted, uint64_t &messages)
{
    w6::feed::DemoMarket market(nc, js);
    if (market.setUp(0) != W6ERR_OK || market.preload(wanted) != W6ERR_OK)
        return false;
    jsStreamInfo *info = nullptr;
    jsErrCode jerr = static_cast<jsErrCode>(0);
    if (js_GetStreamInfo(&info, js, w6::feed::kTradesStream, nullptr, &jerr) != NATS_OK)
        return false;
    // Copied out before the info is destroyed; on failure `messages` keeps its old value.
    messages = info->State.Msgs;
    jsStreamInfo_Destroy(info);
    return true;
}

} // namespace morva::bench
