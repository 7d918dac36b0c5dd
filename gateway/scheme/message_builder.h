// Builds the descriptor of one table of a platform scheme.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "morva.h"
#include "w6sys.h"

namespace morva {

// Thrown by the builders with the code the build ends with.
struct SchemeBuildFailure {
    uint32_t code;
};

class MessageBuilder {
public:
    // Fills `message`, which already hangs in the tree, so that a failure
    // leaves everything built so far to the tree's release.  Adds the
    // message's feature bits to `features`.  Throws SchemeBuildFailure.
    MessageBuilder(W6HTABLE table, mv_message_desc_t &message, uint32_t &features);
    void build();

private:
    uint32_t customFieldLength();
    // The custom field's value, or false when the table has none.
    bool readCustomField(const char *name, std::string &value);
    void readId();
    void readHints();
    void readFields();
    void readDefaults();
    void readIndexes();
    void readIndex(uint32_t number, mv_index_desc_t *&tail);

    W6HTABLE table_;
    mv_message_desc_t &message_;
    uint32_t &features_;
    uint32_t customLength_ = 0;
    std::unordered_map<std::string, const mv_field_desc_t *> fieldsByName_;
};

} // namespace morva
