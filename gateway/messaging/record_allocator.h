// Message records that carry a platform message: the records publishers
// hand to clients and the status records of the system listener.  The
// record comes from the body composer of the owner's format; its trailer
// holds the platform message made with it, and both go together.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/class_log.h"
#include "imq_format_composer.h"
#include "morva.h"

namespace morva {

class RecordAllocator {
public:
    // Failures are logged through the owner's class log.
    RecordAllocator(const ClassLog &log, std::unique_ptr<IMQFormatComposer> composer);

    // Replaces the composer; records of the old one must be freed first.
    void setComposer(std::unique_ptr<IMQFormatComposer> composer);
    IMQFormatComposer &composer() const { return *composer_; }

    // A zeroed MV_MSG_DATA record of `size` data bytes with its platform
    // message.  Logs its failures as the operation "msgalloc".
    uint32_t alloc(uint32_t type, size_t size, mv_msg_data_t **out) const;
    // Frees a record of alloc with its platform message.  A platform
    // message that cannot be freed is logged and does not stop the release.
    uint32_t free(mv_msg_data_t *record) const;

private:
    const ClassLog &log_;
    std::unique_ptr<IMQFormatComposer> composer_;
};

// A record of RecordAllocator::alloc freed when it goes out of scope.
class AllocatedRecord {
public:
    AllocatedRecord(const RecordAllocator &allocator, mv_msg_data_t *record)
        : allocator_(allocator), record_(record)
    {
    }
    ~AllocatedRecord()
    {
        if (record_ != nullptr)
            allocator_.free(record_);
    }
    AllocatedRecord(const AllocatedRecord &) = delete;
    AllocatedRecord &operator=(const AllocatedRecord &) = delete;

    mv_msg_data_t *get() const { return record_; }
    mv_msg_data_t *release()
    {
        mv_msg_data_t *record = record_;
        record_ = nullptr;
        return record;
    }

private:
    const RecordAllocator &allocator_;
    mv_msg_data_t *record_;
};

} // namespace morva
