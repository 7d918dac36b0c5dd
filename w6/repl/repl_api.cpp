// The exported functions of the replication client.
#include <cstring>

#include "common/fault_point.h"
#include "common/startup.h"
#include "repl/datastream.h"
#include "repl/stream_layout.h"
#include "scheme/scheme_handles.h"
#include "values/call_guard.h"
#include "w6repl.h"

namespace {

bool usable(W6HDATASTREAM ds)
{
    // alive() reads a number stored inside the object, so the null test has to come first.
    return ds != nullptr && ds->alive();
}

bool usable(W6HCONN conn)
{
    return conn != nullptr && conn->alive();
}

uint32_t openDatastream(W6HDATASTREAM ds, W6HCONN conn, const char *name, uint32_t flags,
                        W6ReplCallback callback, void *context, W6HSCHEME scheme, const void *resume,
                        uint32_t resume_length)
{
    // Resume data is optional: null with length 0 passes, null with length 16 is refused. The
    // scheme is not tested here and reaches open() as given, null included.
    if (!usable(ds) || !usable(conn) || name == nullptr || callback == nullptr ||
        (resume == nullptr && resume_length != 0))
        return W6ERR_INVALID_ARGUMENT;
    if (!w6::repl::validStreamName(name))
        return W6ERR_INVALID_ARGUMENT;
    return w6::guardedCall(
        [&] { return ds->open(conn, name, flags, callback, context, scheme, resume, resume_length); });
}

} // namespace

extern "C" {

// Returns 1 when dispatch() took the message and 0 when it did not, or when an argument is
// unusable. The caller gets no error code from here, only whether the message was a datastream's.
W6_API uint32_t W6ReplProcessMessage(W6HCONN conn, W6HMSG msg)
{
    W6_FAULT_POINT_ANSWER(0);
    if (!usable(conn) || msg == nullptr)
        return 0;
    try {
        return conn->dispatch(msg) ? 1 : 0;
    } catch (...) {
        return 1; // it was a datastream's message; the failure must not reach the caller
    }
}

W6_API uint32_t W6ReplCreateDatastream(W6HDATASTREAM *ds)
{
    W6_FAULT_POINT();
    if (ds == nullptr)
        return W6ERR_INVALID_ARGUMENT;
    // The other functions here do not ask this themselves; they go by the handle, which is made
    // only once startup has run.
    if (!w6::replStarted())
        return W6ERR_NOT_STARTED;
    // The handle is stored only after the object is built, so if new throws, *ds keeps what the
    // caller had in it.
    return w6::guardedCall([&] {
        *ds = new W6Datastream;
        return W6ERR_OK;
    });
}

W6_API uint32_t W6ReplFreeDatastream(W6HDATASTREAM ds)
{
    W6_FAULT_POINT();
    if (!usable(ds))
        return W6ERR_INVALID_ARGUMENT;
    return w6::guardedCall([&] {
        // Inside one of the datastream's own callbacks releaseNow() answers false and the object
        // deletes itself later; deleting it here would destroy it under the call still running.
        // The result is W6ERR_OK both ways, so the caller must treat the handle as gone in either
        // case.
        if (ds->releaseNow())
            delete ds;
        return W6ERR_OK;
    });
}

W6_API uint32_t W6ReplOpenDatastream(W6HDATASTREAM ds, W6HCONN conn, const char *name, uint32_t flags,
                                     W6ReplCallback callback, void *context, W6HSCHEME scheme,
                                     const void *resume, uint32_t resume_length)
{
    W6_FAULT_POINT();
    return openDatastream(ds, conn, name, flags, callback, context, scheme, resume, resume_length);
}

// Takes the same arguments and the same path as W6ReplOpenDatastream, so a change in
// openDatastream reaches both.
W6_API uint32_t W6ReplOpenDatastreamEx(W6HDATASTREAM ds, W6HCONN conn, const char *name, uint32_t flags,
                                       W6ReplCallback callback, void *context, W6HSCHEME scheme,
                                       const void *resume, uint32_t resume_length)
{
    W6_FAULT_POINT();
    return openDatastream(ds, conn, name, flags, callback, context, scheme, resume, resume_length);
}

W6_API uint32_t W6ReplCloseDatastream(W6HDATASTREAM ds)
{
    W6_FAULT_POINT();
    if (!usable(ds))
        return W6ERR_INVALID_ARGUMENT;
    return w6::guardedCall([&] { return ds->close(); });
}

// Needs no guardedCall: state() only returns a member and cannot throw.
W6_API uint32_t W6ReplGetDatastreamState(W6HDATASTREAM ds, uint32_t *state)
{
    W6_FAULT_POINT();
    if (!usable(ds) || state == nullptr)
        return W6ERR_INVALID_ARGUMENT;
    *state = ds->state();
    return W6ERR_OK;
}

W6_API uint32_t W6ReplGetResumeData(W6HDATASTREAM ds, void *buffer, uint32_t *length)
{
    W6_FAULT_POINT();
    if (!usable(ds) || length == nullptr)
        return W6ERR_INVALID_ARGUMENT;
    return w6::guardedCall([&] { return ds->resumeData(buffer, length); });
}

// Can be called in three ways: with reason and length null for the count alone, with only reason
// null to learn the size, or with both to get the text. The count is written in each of them, even
// when the answer is W6ERR_BUFFER_TOO_SMALL.
W6_API uint32_t W6ReplGetRefused(W6HDATASTREAM ds, uint64_t *count, char *reason, uint32_t *length)
{
    W6_FAULT_POINT();
    if (!usable(ds) || count == nullptr || (reason != nullptr && length == nullptr))
        return W6ERR_INVALID_ARGUMENT;
    return w6::guardedCall([&] {
        const w6::repl::RefusedInput &refused = ds->refused();
        *count = refused.count();
        // The check above lets a null length through only with a null reason, so no text was asked
        // for.
        if (length == nullptr)
            return W6ERR_OK;
        // The size includes the closing zero: "message 7: bad" has 14 characters and needs 15. A
        // length of 10 comes back as 15 with nothing copied. With no refusal the text is empty and
        // still needs 1.
        auto needed = static_cast<uint32_t>(refused.first().size() + 1);
        if (reason == nullptr || *length < needed) {
            *length = needed;
            return W6ERR_BUFFER_TOO_SMALL;
        }
        std::memcpy(reason, refused.first().c_str(), needed);
        *length = needed;
        return W6ERR_OK;
    });
}

W6_API uint32_t W6ReplGetDatastreamScheme(W6HDATASTREAM ds, W6HSCHEME *scheme)
{
    W6_FAULT_POINT();
    if (!usable(ds) || scheme == nullptr)
        return W6ERR_INVALID_ARGUMENT;
    return w6::guardedCall([&] { return ds->clientScheme(scheme); });
}

W6_API uint32_t W6ReplGetDatastreamSrvScheme(W6HDATASTREAM ds, W6HSCHEME *scheme)
{
    W6_FAULT_POINT();
    if (!usable(ds) || scheme == nullptr)
        return W6ERR_INVALID_ARGUMENT;
    return w6::guardedCall([&] { return ds->serverScheme(scheme); });
}

W6_API uint32_t W6ReplSetDatastreamScheme(W6HDATASTREAM ds, W6HSCHEME scheme)
{
    W6_FAULT_POINT();
    // A scheme handle can exist without a model; such a one is refused before setScheme() sees it.
    if (!usable(ds) || scheme == nullptr || !scheme->model)
        return W6ERR_INVALID_ARGUMENT;
    return w6::guardedCall([&] { return ds->setScheme(scheme); });
}

W6_API uint32_t W6ReplRequestDatastream(W6HDATASTREAM ds, const int64_t *revisions, uint32_t count)
{
    W6_FAULT_POINT();
    // Only the handle is judged here; revisions and count go to request() as they came.
    if (!usable(ds))
        return W6ERR_INVALID_ARGUMENT;
    return w6::guardedCall([&] { return ds->request(revisions, count); });
}

} // extern "C"
