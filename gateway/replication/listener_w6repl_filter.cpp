// The filtered scheme: narrows the stream to the tables of the `tables`
// setting once the stream has opened and waits for a scheme.
#include "replication/filtered_scheme.h"
#include "replication/listener_w6repl.h"
#include "owned_handles.h"
#include "replication/table_selection.h"

namespace morva {

// Takes a base scheme from the server or from the scheme setting, has FilteredScheme build the
// narrowed structure from it, and sets the resulting scheme on the datastream under the base
// scheme's name. Both scheme handles are owned here and freed on every return.
uint32_t ListenerW6Repl::sendFilteredScheme(W6HDATASTREAM datastream)
{
    constexpr const char *kStep = "sendFilteredScheme";
    logInfo("sendFilteredScheme: set filtered scheme.");
    uint32_t lifeNumber = 0;
    OwnedScheme base;
    if (schemeSetting_.empty()) {
        // Two statements: the receiver hands the scheme over at the end of
        // the first.
        if (platformStepFailed("W6ReplGetDatastreamSrvScheme",
                               W6ReplGetDatastreamSrvScheme(datastream, Receiver(base)), kStep))
            return MV_ERR_INTERNAL;
        if (platformStepFailed("W6SchemeGetLifeNum", W6SchemeGetLifeNum(base.get(), &lifeNumber), kStep))
            return MV_ERR_INTERNAL;
    } else if (schemeSetting_ == "noscheme") {
        // Leaves base null, so the null test below ends the call with no scheme set.
        logInfo("open: settings scheme is noscheme.");
    } else if (platformStepFailed(
                   "W6SchemeCreateSchemeFromUrl",
                   W6SchemeCreateSchemeFromUrl(Receiver(base), schemeSetting_.c_str(), platform_, 5000, 0), kStep)) {
        return MV_ERR_INTERNAL;
    }
    if (base == nullptr) {
        // The stream then goes on unfiltered.
        logError("sendFilteredScheme: serverScheme is null.");
        return MV_ERR_INTERNAL;
    }

    char name[64] = {};
    uint32_t length = sizeof name;
    // A failed name read is logged and the work goes on: the zero-filled buffer and the forced
    // last byte keep name a terminated text of at most 63 characters.
    if (uint32_t code = W6SchemeGetSchemeName(base.get(), name, &length); code != W6ERR_OK)
        logPlatformFailure(kStep, "W6SchemeGetSchemeName", code);
    name[sizeof name - 1] = '\0';

    FilteredScheme structure;
    uint32_t missing = 0;
    if (!structure.build(base.get(), name, parseTableSelection(tablesSetting_), missing)) {
        // The number logged in place of a platform code is what build left in missing.
        logPlatformFailure(kStep, "createStructScheme", missing);
        closeOnFailure(W6ERR_REPL_SCHEME_MISMATCH);
        return MV_ERR_INTERNAL;
    }
    OwnedScheme filtered;
    if (platformStepFailed("W6SchemeCreateSchemeFromStruct",
                           W6SchemeCreateSchemeFromStruct(Receiver(filtered), structure.sections(), name), kStep))
        return MV_ERR_INTERNAL;
    // Only the server branch fills lifeNumber, and zero means there is none to carry over. This
    // comes before the datastream is given the scheme.
    if (lifeNumber != 0)
        W6SchemeSetLifeNum(filtered.get(), lifeNumber);
    if (platformStepFailed("W6ReplSetDatastreamScheme", W6ReplSetDatastreamScheme(datastream, filtered.get()), kStep))
        return MV_ERR_INTERNAL;
    return MV_ERR_OK;
}

} // namespace morva
