#include "feed/nats_session.h"

namespace w6::feed {

NatsSession::~NatsSession()
{
    jsCtx_Destroy(js_);
    if (nc_ != nullptr) {
        natsConnection_Close(nc_);
        natsConnection_Destroy(nc_);
    }
}

bool NatsSession::connect(const std::string &url, const std::string &name, int waitMs)
{
    if (nats_Open(-1) != NATS_OK)
        return false;
    natsOptions *options = nullptr;
    if (natsOptions_Create(&options) != NATS_OK)
        return false;
    natsOptions_SetURL(options, url.c_str());
    natsOptions_SetName(options, name.c_str());
    natsOptions_SetMaxReconnect(options, -1);
    natsOptions_SetReconnectWait(options, 250);
    natsStatus s = NATS_ERR;
    for (int waited = 0; waited <= waitMs; waited += 100) {
        s = natsConnection_Connect(&nc_, options);
        if (s == NATS_OK)
            break;
        nats_Sleep(100);
    }
    natsOptions_Destroy(options);
    if (s != NATS_OK)
        return false;
    jsOptions jsOpts;
    jsOptions_Init(&jsOpts);
    jsOpts.Wait = 10000;
    return natsConnection_JetStream(&js_, nc_, &jsOpts) == NATS_OK;
}

} // namespace w6::feed
