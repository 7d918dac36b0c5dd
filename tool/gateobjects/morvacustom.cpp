/*
 * Adds to the connection lifecycle what listeners and publishers have in common: the step hook and
 * the message dump. The inherited Step does the work and calls Process on an active object, which
 * here has nothing to do and succeeds, so AfterStep runs then too.
 */
#include "morvacustom.h"

#include <vector>

namespace glintor {

tMorvaCustom::tMorvaCustom(tMorvaConnection *connection, std::string url)
    : tMorvaConnection(std::move(url), DeferHandle{}), connection_(connection)
{
}

uint32_t tMorvaCustom::Process(uint32_t)
{
    return MV_ERR_OK;
}

uint32_t tMorvaCustom::Step(uint32_t timeout, TStepAction &action)
{
    const uint32_t result = tMorvaConnection::Step(timeout, action);
    if (result == MV_ERR_OK)
        AfterStep();
    return result;
}

uint32_t tMorvaCustom::DumpMessage(const mv_msg_t *message, std::string &text)
{
    // The first dump call has no buffer and only asks for the size. If it leaves 0, a one-byte
    // buffer is used, so buffer.back() stays valid and the text comes out empty.
    uint32_t size = 0;
    mv_msg_dump(message, GetScheme(), nullptr, &size);
    std::vector<char> buffer(size > 0 ? size : 1, '\0');
    size = static_cast<uint32_t>(buffer.size());
    const uint32_t result = mv_msg_dump(message, GetScheme(), buffer.data(), &size);
    // The text is used whatever the second call says; it is always ended.
    buffer.back() = '\0';
    text = buffer.data();
    return result;
}

} // namespace glintor
