/*
 * Walks a scheme's tables by index and records name, field count and record size in parallel
 * lists, so that a table's index finds its entry in each. A table handle is held only for its own
 * turn of the loop.
 */
#include "replication/table_lists.h"

#include "core/class_log.h"
#include "owned_handles.h"

namespace morva {

void TableLists::rebuild(W6HSCHEME scheme, const ClassLog &log)
{
    log.logInfo("initRevisionsMap: init revisions map.");
    names_.clear();
    // With these two empty, has() is false for any index even if the count call fails and
    // recordSizes_ keeps its old entries.
    fieldCounts_.clear();
    uint32_t count = 0;
    if (uint32_t code = W6SchemeGetTableCount(scheme, &count); code != W6ERR_OK) {
        log.logPlatformFailure("initRevisionsMap", "W6SchemeGetTableCount", code);
        return;
    }
    // Sized up front because W6RecordGetStructSize writes straight into a slot.
    recordSizes_.assign(count, 0);
    for (uint32_t i = 0; i < count; ++i) {
        OwnedTable table;
        if (uint32_t code = W6SchemeGetTableByIndex(scheme, i, Receiver(table)); code != W6ERR_OK) {
            log.logPlatformFailure("initRevisionsMap", "W6SchemeGetTableByIndex", code);
            return;
        }
        char name[64] = {};
        uint32_t length = sizeof name;
        if (uint32_t code = W6SchemeGetTableName(table.get(), name, &length); code != W6ERR_OK) {
            log.logPlatformFailure("initRevisionsMap", "W6SchemeGetTableName", code);
            return;
        }
        name[sizeof name - 1] = '\0';
        uint32_t fields = 0;
        if (uint32_t code = W6SchemeGetFieldCount(table.get(), &fields); code != W6ERR_OK) {
            log.logPlatformFailure("initRevisionsMap", "W6SchemeGetFieldCount", code);
            return;
        }
        // Appended only after both reads succeeded, so names and field counts stay equally long.
        fieldCounts_.push_back(fields);
        names_.emplace_back(name);
        if (uint32_t code = W6RecordGetStructSize(table.get(), &recordSizes_[i]); code != W6ERR_OK) {
            log.logPlatformFailure("initRevisionsMap", "W6RecordGetStructSize", code);
            return;
        }
    }
}

} // namespace morva
