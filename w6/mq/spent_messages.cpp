/*
 * Collects finished client messages under a lock and destroys them together when a batch fills, on
 * flush, or at destruction.
 */
#include "mq/spent_messages.h"

namespace w6::mq {
namespace {

void destroyAll(std::vector<natsMsg *> &msgs)
{
    for (natsMsg *msg : msgs)
        natsMsg_Destroy(msg);
    msgs.clear();
}

} // namespace

SpentMessages::SpentMessages()
{
    // Clearing keeps the capacity, so later batches need no reallocation.
    msgs_.reserve(kBatch);
}

SpentMessages::~SpentMessages()
{
    destroyAll(msgs_);
}

void SpentMessages::add(natsMsg *msg)
{
    if (msg == nullptr)
        return;
    std::lock_guard<std::mutex> guard(lock_);
    msgs_.push_back(msg);
    if (msgs_.size() == kBatch)
        destroyAll(msgs_);
}

void SpentMessages::flush()
{
    std::lock_guard<std::mutex> guard(lock_);
    destroyAll(msgs_);
}

} // namespace w6::mq
