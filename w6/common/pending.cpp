// Platform functions not implemented yet.  Each one moves out of this file
// into its subsystem folder when it is written; the file goes when empty.
#include "w6repl.h"
#include "w6sys.h"

extern "C" {

W6_API uint32_t W6MQCreateConnection(W6HCONN */*conn*/)
{
    return W6ERR_INTERNAL;
}

W6_API uint32_t W6MQConnectEx2(W6HCONN /*conn*/, const char */*connect*/, uint32_t /*reserved*/)
{
    return W6ERR_INTERNAL;
}

W6_API uint32_t W6MQDisconnect(W6HCONN /*conn*/)
{
    return W6ERR_INTERNAL;
}

W6_API uint32_t W6MQFreeConnection(W6HCONN /*conn*/)
{
    return W6ERR_INTERNAL;
}

W6_API uint32_t W6MQGetStatus(W6HCONN /*conn*/, uint32_t */*status*/)
{
    return W6ERR_INTERNAL;
}

W6_API uint32_t W6MQGetMsg(W6HCONN /*conn*/, W6HMSG */*msg*/, uint32_t /*wait_ms*/)
{
    return W6ERR_INTERNAL;
}

W6_API uint32_t W6MQGetNodeName(W6HCONN /*conn*/, char */*buffer*/, uint32_t */*length*/)
{
    return W6ERR_INTERNAL;
}

W6_API uint32_t W6MQServiceResolve(W6HCONN /*conn*/, const char */*service*/, char */*buffer*/, uint32_t */*length*/, uint32_t /*reserved1*/, uint32_t /*reserved2*/)
{
    return W6ERR_INTERNAL;
}

W6_API uint32_t W6MQPostMsg(W6HCONN /*conn*/, W6HMSG /*msg*/)
{
    return W6ERR_INTERNAL;
}

W6_API uint32_t W6MQAsyncSendMsg(W6HCONN /*conn*/, W6HMSG /*msg*/, uint32_t /*timeout_ms*/, W6MQReplyFunc /*callback*/, void */*context*/)
{
    return W6ERR_INTERNAL;
}

W6_API uint32_t W6MQLogin(W6HCONN /*conn*/, const char */*login*/, uint32_t */*result*/)
{
    return W6ERR_INTERNAL;
}

W6_API uint32_t W6MQLogout(W6HCONN /*conn*/)
{
    return W6ERR_INTERNAL;
}

W6_API uint32_t W6ReplCreateDatastream(W6HDATASTREAM */*ds*/)
{
    return W6ERR_INTERNAL;
}

W6_API uint32_t W6ReplFreeDatastream(W6HDATASTREAM /*ds*/)
{
    return W6ERR_INTERNAL;
}

W6_API uint32_t W6ReplOpenDatastream(W6HDATASTREAM /*ds*/, W6HCONN /*conn*/, const char */*name*/, uint32_t /*flags*/, W6ReplCallback /*callback*/, void */*context*/, W6HSCHEME /*scheme*/, const void */*resume*/, uint32_t /*resume_length*/)
{
    return W6ERR_INTERNAL;
}

W6_API uint32_t W6ReplOpenDatastreamEx(W6HDATASTREAM /*ds*/, W6HCONN /*conn*/, const char */*name*/, uint32_t /*flags*/, W6ReplCallback /*callback*/, void */*context*/, W6HSCHEME /*scheme*/, const void */*resume*/, uint32_t /*resume_length*/)
{
    return W6ERR_INTERNAL;
}

W6_API uint32_t W6ReplCloseDatastream(W6HDATASTREAM /*ds*/)
{
    return W6ERR_INTERNAL;
}

W6_API uint32_t W6ReplGetDatastreamState(W6HDATASTREAM /*ds*/, uint32_t */*state*/)
{
    return W6ERR_INTERNAL;
}

W6_API uint32_t W6ReplGetResumeData(W6HDATASTREAM /*ds*/, void */*buffer*/, uint32_t */*length*/)
{
    return W6ERR_INTERNAL;
}

W6_API uint32_t W6ReplGetDatastreamScheme(W6HDATASTREAM /*ds*/, W6HSCHEME */*scheme*/)
{
    return W6ERR_INTERNAL;
}

W6_API uint32_t W6ReplGetDatastreamSrvScheme(W6HDATASTREAM /*ds*/, W6HSCHEME */*scheme*/)
{
    return W6ERR_INTERNAL;
}

W6_API uint32_t W6ReplSetDatastreamScheme(W6HDATASTREAM /*ds*/, W6HSCHEME /*scheme*/)
{
    return W6ERR_INTERNAL;
}

W6_API uint32_t W6ReplRequestDatastream(W6HDATASTREAM /*ds*/, const int64_t */*revisions*/, uint32_t /*count*/)
{
    return W6ERR_INTERNAL;
}

} // extern "C"
