#include "morvapublisher.h"

namespace glintor {

tMorvaPublisher::tMorvaPublisher(tMorvaConnection *connection, std::string url)
    : tMorvaCustom(connection, std::move(url))
{
    NewHandle();
}

tMorvaPublisher::~tMorvaPublisher()
{
    Close();
    FreeHandle();
}

const mv_scheme_desc_t *tMorvaPublisher::GetScheme()
{
    const mv_scheme_desc_t *scheme = nullptr;
    if (handle_)
        mv_pub_getscheme(handle_, &scheme);
    return scheme;
}

mv_msg_data_t *tMorvaPublisher::MsgNew(uint32_t keyKind, const void *key)
{
    if (!handle_)
        return nullptr;
    mv_msg_data_t *message = nullptr;
    if (mv_pub_msgnew(handle_, keyKind, key, &message) != MV_ERR_OK)
        return nullptr;
    outstanding_.insert(message);
    return message;
}

uint32_t tMorvaPublisher::MsgFree(mv_msg_data_t *message)
{
    if (!handle_)
        return MV_ERR_INTERNAL;
    outstanding_.erase(message);
    return mv_pub_msgfree(handle_, message);
}

uint32_t tMorvaPublisher::Post(mv_msg_data_t *message, uint32_t flags)
{
    if (!handle_)
        return MV_ERR_INTERNAL;
    return mv_pub_post(handle_, message, flags);
}

uint32_t tMorvaPublisher::libNew()
{
    if (!Connection())
        return MV_ERR_INTERNAL;
    mv_publisher_t *handle = nullptr;
    const uint32_t result = mv_pub_new(Connection()->Handle(), Url().c_str(), &handle);
    if (result == MV_ERR_OK)
        handle_ = handle;
    return result;
}

uint32_t tMorvaPublisher::libDestroy()
{
    for (mv_msg_data_t *message : outstanding_)
        mv_pub_msgfree(handle_, message);
    outstanding_.clear();
    const uint32_t result = mv_pub_destroy(handle_);
    handle_ = nullptr;
    return result;
}

uint32_t tMorvaPublisher::libOpen(const char *params)
{
    return mv_pub_open(handle_, params);
}

uint32_t tMorvaPublisher::libClose()
{
    return mv_pub_close(handle_);
}

uint32_t tMorvaPublisher::libState(uint32_t *state)
{
    return mv_pub_getstate(handle_, state);
}

} // namespace glintor
