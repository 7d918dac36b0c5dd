/*
 * Pairs a record with a platform message and takes the pair apart again. Allocation makes the
 * platform message first, then has the composer make the record, and ties the two together in the
 * record's trailer. Release goes message first, since the trailer cannot be read once the composer
 * has freed the record.
 */
#include "record_allocator.h"

#include "composed_record.h"
#include "owned_handles.h"
#include "w6sys.h"

namespace morva {

RecordAllocator::RecordAllocator(const ClassLog &log, std::unique_ptr<IMQFormatComposer> composer)
    : log_(log), composer_(std::move(composer))
{
}

void RecordAllocator::setComposer(std::unique_ptr<IMQFormatComposer> composer)
{
    // Records are freed through whichever composer is set at that time, so one made by the old
    // composer would go to the new one.
    composer_ = std::move(composer);
}

uint32_t RecordAllocator::alloc(uint32_t type, size_t size, mv_msg_data_t **out) const
{
    if (size == 0) {
        log_.logError("msgalloc: size == 0.");
        if (out == nullptr)
            log_.logError("msgalloc: msgptr == 0.");
        return MV_ERR_INVALIDARGUMENT;
    }
    if (out == nullptr) {
        log_.logError("msgalloc: msgptr == 0.");
        return MV_ERR_INVALIDARGUMENT;
    }
    if (type != MV_MSG_DATA) {
        log_.logError("msgalloc: unsupported message type.");
        return MV_ERR_UNSUPPORTED;
    }
    W6HMSG created = nullptr;
    if (uint32_t code = W6MsgCreateMessage(&created); code != W6ERR_OK) {
        log_.logPlatformFailure("msgalloc", "W6MsgCreateMessage", code);
        return MV_ERR_INTERNAL;
    }
    // Holds the platform message until the trailer takes it over, so a composer failure below
    // frees it on return.
    OwnedMessage message(created);
    mv_msg_data_t *record = nullptr;
    if (uint32_t code = composer_->alloc(size, &record); code != MV_ERR_OK) {
        log_.logFailure("msgalloc", "_format_composer->alloc", code);
        return code;
    }
    record->type = MV_MSG_DATA;
    trailerOf(record).platformMessage = message.release();
    *out = record;
    return MV_ERR_OK;
}

uint32_t RecordAllocator::free(mv_msg_data_t *record) const
{
    if (record == nullptr) {
        log_.logError("msgfree: msg is null.");
        return MV_ERR_INVALIDARGUMENT;
    }
    if (record->type != MV_MSG_DATA) {
        log_.logError("msgfree: msg type is unsupported.");
        return MV_ERR_UNSUPPORTED;
    }
    MessageTrailer &trailer = trailerOf(record);
    if (trailer.platformMessage != nullptr) {
        if (uint32_t code = W6MsgFreeMessage(trailer.platformMessage); code != W6ERR_OK)
            log_.logPlatformFailure("msgfree", "W6MsgFreeMessage", code);
        // Cleared even when the platform refused the free: the failure is logged once and the
        // record still goes.
        trailer.platformMessage = nullptr;
    }
    return composer_->free(record);
}

} // namespace morva
