/*
 * Makes a publisher on its connection's handle and passes message calls through to it. Messages
 * from MsgNew are recorded in outstanding_ until MsgFree takes them out, and libDestroy frees what
 * is left there.
 */
#include "morvapublisher.h"

namespace glintor {

tMorvaPublisher::tMorvaPublisher(tMorvaConnection *connection, std::string url)
    : tMorvaCustom(connection, std::move(url))
{
    NewHandle();
}

tMorvaPublisher::~tMorvaPublisher()
{
    // Both calls must run in this destructor, while libObject and libDestroy still resolve to the
    // publisher's own versions.
    Close();
    FreeHandle();
}

const mv_scheme_desc_t *tMorvaPublisher::GetScheme()
{
    const mv_scheme_desc_t *scheme = nullptr;
    if (handle_.Exists())
        mv_pub_getscheme(handle_.Get(), &scheme);
    return scheme;
}

mv_msg_data_t *tMorvaPublisher::MsgNew(uint32_t keyKind, const void *key)
{
    if (!handle_.Exists())
        return nullptr;
    mv_msg_data_t *message = nullptr;
    if (mv_pub_msgnew(handle_.Get(), keyKind, key, &message) != MV_ERR_OK)
        return nullptr;
    outstanding_.insert(message);
    return message;
}

uint32_t tMorvaPublisher::MsgFree(mv_msg_data_t *message)
{
    if (!handle_.Exists())
        return MV_ERR_INTERNAL;
    // Forgotten before the library call and whatever it answers, so libDestroy cannot free the
    // same message a second time.
    outstanding_.erase(message);
    return mv_pub_msgfree(handle_.Get(), message);
}

uint32_t tMorvaPublisher::Post(mv_msg_data_t *message, uint32_t flags)
{
    if (!handle_.Exists())
        return MV_ERR_INTERNAL;
    // Posting leaves the message in outstanding_; the caller still has to hand it to MsgFree.
    return mv_pub_post(handle_.Get(), message, flags);
}

uint32_t tMorvaPublisher::libNew()
{
    if (!Connection())
        return MV_ERR_INTERNAL;
    mv_publisher_t *made = nullptr;
    const uint32_t result = mv_pub_new(Connection()->Handle(), Url().c_str(), &made);
    return handle_.Keep(result, made);
}

uint32_t tMorvaPublisher::libDestroy()
{
    // Freeing a message needs the publisher's handle, so this loop has to come before Destroy.
    for (mv_msg_data_t *message : outstanding_)
        mv_pub_msgfree(handle_.Get(), message);
    outstanding_.clear();
    return handle_.Destroy();
}

} // namespace glintor
