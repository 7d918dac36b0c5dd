/*
 * Opens one connection per call, which the caller then owns and destroys; the options are needed
 * only until the connect returns and are destroyed on either outcome.
 */
#include "support/asap_connection.h"

namespace morva::bench {

natsConnection *connectAsap(const std::string &url)
{
    natsOptions *options = nullptr;
    natsConnection *nc = nullptr;
    if (natsOptions_Create(&options) != NATS_OK)
        return nullptr;
    if (natsOptions_SetURL(options, url.c_str()) != NATS_OK || natsOptions_SetSendAsap(options, true) != NATS_OK ||
        natsConnection_Connect(&nc, options) != NATS_OK)
        nc = nullptr;
    natsOptions_Destroy(options);
    return nc;
}

} // namespace morva::bench
