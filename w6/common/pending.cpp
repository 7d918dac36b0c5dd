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

W6_API uint32_t W6MsgCreateMessage(W6HMSG */*msg*/)
{
    return W6ERR_INTERNAL;
}

W6_API uint32_t W6MsgFreeMessage(W6HMSG /*msg*/)
{
    return W6ERR_INTERNAL;
}

W6_API uint32_t W6MsgSetBody(W6HMSG /*msg*/, const void */*body*/, uint32_t /*size*/)
{
    return W6ERR_INTERNAL;
}

W6_API uint32_t W6MsgGetBody(W6HMSG /*msg*/, const void **/*body*/, uint32_t */*size*/)
{
    return W6ERR_INTERNAL;
}

W6_API uint32_t W6MsgCopyBody(W6HMSG /*msg*/, void */*buffer*/, uint32_t */*length*/)
{
    return W6ERR_INTERNAL;
}

W6_API uint32_t W6MsgSetFieldStr(W6HMSG /*msg*/, const char */*name*/, const char */*text*/)
{
    return W6ERR_INTERNAL;
}

W6_API uint32_t W6MsgSetFieldUINT32(W6HMSG /*msg*/, const char */*name*/, uint32_t /*value*/)
{
    return W6ERR_INTERNAL;
}

W6_API uint32_t W6MsgSetFieldINT32(W6HMSG /*msg*/, const char */*name*/, int32_t /*value*/)
{
    return W6ERR_INTERNAL;
}

W6_API uint32_t W6MsgSetBinaryField(W6HMSG /*msg*/, const char */*name*/, const void */*data*/, uint32_t /*size*/)
{
    return W6ERR_INTERNAL;
}

W6_API uint32_t W6MsgCopyFieldUINT32(W6HMSG /*msg*/, const char */*name*/, uint32_t */*value*/)
{
    return W6ERR_INTERNAL;
}

W6_API uint32_t W6MsgCopyFieldINT32(W6HMSG /*msg*/, const char */*name*/, int32_t */*value*/)
{
    return W6ERR_INTERNAL;
}

W6_API uint32_t W6MsgGetBinaryField(W6HMSG /*msg*/, const char */*name*/, const void **/*data*/, uint32_t */*size*/)
{
    return W6ERR_INTERNAL;
}

W6_API uint32_t W6MsgInitParse(W6HMSG /*msg*/, W6HPARSE */*parse*/)
{
    return W6ERR_INTERNAL;
}

W6_API uint32_t W6MsgParseGetPointer(W6HPARSE /*parse*/, const char */*format*/, ...)
{
    return W6ERR_INTERNAL;
}

W6_API uint32_t W6MsgFreeParse(W6HPARSE /*parse*/)
{
    return W6ERR_INTERNAL;
}

W6_API uint32_t W6SchemeCreateSchemeFromUrl(W6HSCHEME */*scheme*/, const char */*url*/, W6HCONN /*conn*/, uint32_t /*timeout_ms*/, uint32_t /*flags*/)
{
    return W6ERR_INTERNAL;
}

W6_API uint32_t W6SchemeCreateSchemeFromStruct(W6HSCHEME */*scheme*/, const W6SchemeSection */*sections*/, const char */*name*/)
{
    return W6ERR_INTERNAL;
}

W6_API uint32_t W6SchemeFreeScheme(W6HSCHEME /*scheme*/)
{
    return W6ERR_INTERNAL;
}

W6_API uint32_t W6SchemeGetSchemeName(W6HSCHEME /*scheme*/, char */*buffer*/, uint32_t */*length*/)
{
    return W6ERR_INTERNAL;
}

W6_API uint32_t W6SchemeGetLifeNum(W6HSCHEME /*scheme*/, uint32_t */*life_number*/)
{
    return W6ERR_INTERNAL;
}

W6_API uint32_t W6SchemeSetLifeNum(W6HSCHEME /*scheme*/, uint32_t /*life_number*/)
{
    return W6ERR_INTERNAL;
}

W6_API int W6SchemeEqualSchemesEx(W6HSCHEME /*a*/, W6HSCHEME /*b*/, uint32_t /*level*/)
{
    return 0;
}

W6_API uint32_t W6SchemeGetTableCount(W6HSCHEME /*scheme*/, uint32_t */*count*/)
{
    return W6ERR_INTERNAL;
}

W6_API uint32_t W6SchemeGetTableByIndex(W6HSCHEME /*scheme*/, uint32_t /*index*/, W6HTABLE */*table*/)
{
    return W6ERR_INTERNAL;
}

W6_API uint32_t W6SchemeGetTableByName(W6HSCHEME /*scheme*/, const char */*name*/, W6HTABLE */*table*/)
{
    return W6ERR_INTERNAL;
}

W6_API uint32_t W6SchemeFreeTableScheme(W6HTABLE /*table*/)
{
    return W6ERR_INTERNAL;
}

W6_API uint32_t W6SchemeGetCustomField(W6HTABLE /*table*/, const char */*name*/, char */*buffer*/, uint32_t */*length*/)
{
    return W6ERR_INTERNAL;
}

W6_API uint32_t W6SchemeGetTableName(W6HTABLE /*table*/, char */*buffer*/, uint32_t */*length*/)
{
    return W6ERR_INTERNAL;
}

W6_API uint32_t W6SchemeGetFieldCount(W6HTABLE /*table*/, uint32_t */*count*/)
{
    return W6ERR_INTERNAL;
}

W6_API uint32_t W6SchemeGetFieldInfoByIndex(W6HTABLE /*table*/, uint32_t /*index*/, W6FieldInfo */*info*/)
{
    return W6ERR_INTERNAL;
}

W6_API uint32_t W6SchemeGetFieldDefValueByIndex(W6HTABLE /*table*/, uint32_t /*index*/, char */*buffer*/, uint32_t */*length*/)
{
    return W6ERR_INTERNAL;
}

W6_API uint32_t W6SchemeGetIndexCount(W6HTABLE /*table*/, uint32_t */*count*/)
{
    return W6ERR_INTERNAL;
}

W6_API uint32_t W6SchemeGetIndexByIndex(W6HTABLE /*table*/, uint32_t /*index*/, W6HINDEX */*idx*/)
{
    return W6ERR_INTERNAL;
}

W6_API uint32_t W6SchemeFreeIndex(W6HINDEX /*idx*/)
{
    return W6ERR_INTERNAL;
}

W6_API uint32_t W6SchemeGetIndexName(W6HINDEX /*idx*/, char */*buffer*/, uint32_t */*length*/)
{
    return W6ERR_INTERNAL;
}

W6_API uint32_t W6SchemeGetIndexInfo(W6HINDEX /*idx*/, uint32_t */*unique*/)
{
    return W6ERR_INTERNAL;
}

W6_API uint32_t W6SchemeGetIndexFieldCount(W6HINDEX /*idx*/, uint32_t */*count*/)
{
    return W6ERR_INTERNAL;
}

W6_API uint32_t W6SchemeGetIndexFieldInfo(W6HINDEX /*idx*/, uint32_t /*index*/, W6IndexFieldInfo */*info*/)
{
    return W6ERR_INTERNAL;
}

W6_API uint32_t W6SysTypeGetSizeAndAlign(const char */*type*/, uint32_t /*num1*/, uint32_t /*num2*/, uint32_t */*size*/, uint32_t */*align*/)
{
    return W6ERR_INTERNAL;
}

W6_API uint32_t W6StrToW6Type(void */*dst*/, uint32_t */*size*/, int64_t */*int_value*/, const char */*type*/, uint32_t /*num1*/, uint32_t /*num2*/, const char */*text*/, uint32_t /*flags*/)
{
    return W6ERR_INTERNAL;
}

W6_API uint32_t W6RecordGetStructSize(W6HTABLE /*table*/, uint32_t */*size*/)
{
    return W6ERR_INTERNAL;
}

W6_API uint32_t W6RecordGetBuffers(W6HRECORD /*record*/, const void **/*data*/, const uint8_t **/*nulls*/)
{
    return W6ERR_INTERNAL;
}

W6_API uint16_t W6BCDIIGetType(const void */*value*/)
{
    return 0;
}

W6_API uint32_t W6TimeGetCurrent(void */*time10*/)
{
    return W6ERR_INTERNAL;
}

W6_API int W6SysSNPrintf(char */*buffer*/, size_t /*size*/, const char */*format*/, ...)
{
    return -1;
}

W6_API int W6SysMPrintf(char **/*text*/, const char */*format*/, ...)
{
    return -1;
}

W6_API void W6SysFreePrintfMemory(char */*text*/)
{
}

W6_API uint32_t W6ReplProcessMessage(W6HCONN /*conn*/, W6HMSG /*msg*/)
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
