// The pair of streams behind a redirect: "ONLINE", a log of every record
// version that names "SNAP" its snapshot source, and "SNAP", its mirror
// with the same sequences.  The tests trim ONLINE so that an open behind it
// is redirected to SNAP.
#pragma once

#include <cstdint>

#include "feed/datastream_writer.h"
#include "w6sys.h"

namespace morva::test {

inline uint32_t createRedirectStreams(const w6::Scheme &scheme, w6::feed::DatastreamWriter &online,
                                      w6::feed::DatastreamWriter &mirror)
{
    w6::feed::DatastreamWriter::Options onlineOptions;
    onlineOptions.snapshotSource = "SNAP";
    onlineOptions.onePerSubject = false;
    if (uint32_t code = online.create(scheme, onlineOptions); code != W6ERR_OK)
        return code;
    w6::feed::DatastreamWriter::Options mirrorOptions;
    mirrorOptions.mirrorOf = "ONLINE";
    mirrorOptions.streamName = "SNAP";
    return mirror.create(scheme, mirrorOptions);
}

} // namespace morva::test
