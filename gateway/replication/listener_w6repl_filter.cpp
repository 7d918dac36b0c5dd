// The filtered scheme: narrows the stream to the tables of the `tables`
// setting once the stream has opened and waits for a scheme.
#include "replication/filtered_scheme.h"
#include "replication/listener_w6repl.h"
#include "owned_handles.h"
#include "replication/table_selection.h"

namespace morva {

uint32_t ListenerW6Repl::sendFilteredScheme(W6HDATASTREAM datastream)
{
    logInfo("sendFilteredScheme: set filtered scheme.");
    uint32_t lifeNumber = 0;
    OwnedScheme base;
    if (schemeSetting_.empty()) {
        if (uint32_t code = W6ReplGetDatastreamSrvScheme(datastream, Receiver(base)); code != W6ERR_OK) {
            logPlatformFailure("sendFilteredScheme", "W6ReplGetDatastreamSrvScheme", code);
            closeOnFailure();
            return MV_ERR_INTERNAL;
        }
        if (uint32_t code = W6SchemeGetLifeNum(base.get(), &lifeNumber); code != W6ERR_OK) {
            logPlatformFailure("sendFilteredScheme", "W6SchemeGetLifeNum", code);
            closeOnFailure();
            return MV_ERR_INTERNAL;
        }
    } else if (schemeSetting_ == "noscheme") {
        logInfo("open: settings scheme is noscheme.");
    } else if (uint32_t code = W6SchemeCreateSchemeFromUrl(Receiver(base), schemeSetting_.c_str(), platform_, 5000, 0);
               code != W6ERR_OK) {
        logPlatformFailure("sendFilteredScheme", "W6SchemeCreateSchemeFromUrl", code);
        closeOnFailure();
        return MV_ERR_INTERNAL;
    }
    if (base == nullptr) {
        // The stream then goes on unfiltered.
        logError("sendFilteredScheme: serverScheme is null.");
        return MV_ERR_INTERNAL;
    }

    char name[64] = {};
    uint32_t length = sizeof name;
    if (uint32_t code = W6SchemeGetSchemeName(base.get(), name, &length); code != W6ERR_OK)
        logPlatformFailure("sendFilteredScheme", "W6SchemeGetSchemeName", code);
    name[sizeof name - 1] = '\0';

    FilteredScheme structure;
    uint32_t missing = 0;
    if (!structure.build(base.get(), name, parseTableSelection(tablesSetting_), missing)) {
        logPlatformFailure("sendFilteredScheme", "createStructScheme", missing);
        closeOnFailure();
        return MV_ERR_INTERNAL;
    }
    OwnedScheme filtered;
    if (uint32_t code = W6SchemeCreateSchemeFromStruct(Receiver(filtered), structure.sections(), name);
        code != W6ERR_OK) {
        logPlatformFailure("sendFilteredScheme", "W6SchemeCreateSchemeFromStruct", code);
        closeOnFailure();
        return MV_ERR_INTERNAL;
    }
    if (lifeNumber != 0)
        W6SchemeSetLifeNum(filtered.get(), lifeNumber);
    if (uint32_t code = W6ReplSetDatastreamScheme(datastream, filtered.get()); code != W6ERR_OK) {
        logPlatformFailure("sendFilteredScheme", "W6ReplSetDatastreamScheme", code);
        closeOnFailure();
        return MV_ERR_INTERNAL;
    }
    return MV_ERR_OK;
}

} // namespace morva
