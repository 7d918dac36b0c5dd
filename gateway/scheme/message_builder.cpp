/*
 * Turns one table of a platform scheme into a message descriptor by querying the platform and
 * copying what it answers into records owned by the descriptor tree. The build runs in a fixed
 * order: the id and hints need the custom field length measured first, defaults need the offsets
 * and block laid out with the fields, and indexes look their fields up in the name map filled
 * there. Each new record is linked into the tree before it is filled, so an exception leaves
 * nothing unowned.
 */
#include "message_builder.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "descriptor_memory.h"
#include "owned_handles.h"

namespace morva {

namespace {

// Answers of the platform's size queries that carry a length.
constexpr uint32_t kSizeReturned = W6ERR_BUFFER_TOO_SMALL;
constexpr uint32_t kRealSizeReturned = W6ERR_COMMON_REAL_SIZE_RETURNED;
constexpr uint32_t kNoCustomField = W6ERR_SCHEME_NO_CUSTOM_FIELD;

// Turns a result other than OK into an exception with one general code. Calls whose size or "no
// custom field" answers are expected must compare the result themselves before coming here.
void expectOk(uint32_t result)
{
    if (result != W6ERR_OK)
        throw SchemeBuildFailure{MV_ERR_INTERNAL};
}

// The msgid text: a number in the base its prefix selects, whole, within
// 0 .. INT32_MAX.
int32_t parseMessageId(const char *text)
{
    char *end = nullptr;
    // strtoll sets errno only on failure, so a stale ERANGE from an earlier call would otherwise
    // reject a good number.
    errno = 0;
    // Base 0 lets the prefix decide: "31" and "0x1F" both give 31, while "010" gives 8.
    long long value = std::strtoll(text, &end, 0);
    if (end == text || *end != '\0')
        throw SchemeBuildFailure{MV_ERR_INVALIDARGUMENT};
    if (errno == ERANGE || value < 0 || value > INT32_MAX)
        throw SchemeBuildFailure{MV_ERR_OVERFLOW};
    return static_cast<int32_t>(value);
}

struct HintField {
    const char *prefix;
    const char *customField;
};

// The order matters twice: it is the order of the parts in the hints text, and readHints ties the
// user stamp feature to the first entry.
constexpr HintField kHintFields[] = {
    {"userstamp=", "LocalTimeField"},
    {"recstamp=", "REC_TIME_FIELD"},
    {"request=", "request"},
    {"reply=", "reply"},
};

// Reads a text with the size protocol: a null buffer must answer 7 and the
// length needed, then the text is read into a buffer of that length.
template <typename Handle, typename Reader>
std::string readSizedText(Handle handle, Reader reader)
{
    uint32_t length = 0;
    if (reader(handle, nullptr, &length) != kSizeReturned)
        throw SchemeBuildFailure{MV_ERR_INTERNAL};
    // One zeroed byte beyond the announced length keeps the text terminated even if the reader
    // fills the whole buffer.
    std::unique_ptr<char[]> buffer(new char[length + 1]());
    uint32_t size = length;
    expectOk(reader(handle, buffer.get(), &size));
    return std::string(buffer.get(), strnlen(buffer.get(), length));
}

// Rounds up to the next multiple of the alignment, which must not be 0: offset 5 with alignment 4
// gives 5 + 4 - 1 = 8, and 8 stays 8. The sum is formed in 64 bits so that passing UINT32_MAX is
// detected instead of wrapping.
uint32_t alignUp(uint32_t offset, uint32_t alignment)
{
    uint64_t aligned = offset % alignment ? uint64_t{offset} + alignment - offset % alignment : offset;
    if (aligned > UINT32_MAX)
        throw SchemeBuildFailure{MV_ERR_INTERNAL};
    return static_cast<uint32_t>(aligned);
}

} // namespace

MessageBuilder::MessageBuilder(W6HTABLE table, mv_message_desc_t &message, uint32_t &features)
    : table_(table), message_(message), features_(features)
{
}

void MessageBuilder::build()
{
    // Must come first, because readCustomField sizes its buffer from this value.
    customLength_ = customFieldLength();
    readId();
    readHints();
    char name[kNameBufferSize] = {};
    uint32_t nameLength = sizeof name;
    expectOk(W6SchemeGetTableName(table_, name, &nameLength));
    message_.name = newText(name, strnlen(name, sizeof name), kNameBufferSize);
    expectOk(W6SchemeGetFieldCount(table_, &message_.num_fields));
    readFields();
    readDefaults();
    readIndexes();
}

// Every custom field of the table is read into a buffer as long as the
// longest of the five the builder looks at.
uint32_t MessageBuilder::customFieldLength()
{
    const char *names[] = {"msgid", "LocalTimeField", "REC_TIME_FIELD", "request", "reply"};
    uint32_t longest = 0;
    for (const char *name : names) {
        // Reset for each name, so a query that leaves the length alone adds nothing to the
        // maximum.
        uint32_t length = 0;
        uint32_t result = W6SchemeGetCustomField(table_, name, nullptr, &length);
        if (result == kSizeReturned || result == kRealSizeReturned || result == kNoCustomField)
            longest = std::max(longest, length);
        else if (result != W6ERR_OK)
            throw SchemeBuildFailure{MV_ERR_INTERNAL};
    }
    return longest;
}

// Leaves `value` untouched when it returns false, so callers must test the result before using it.
bool MessageBuilder::readCustomField(const char *name, std::string &value)
{
    std::unique_ptr<char[]> buffer(new char[customLength_ + 1]());
    uint32_t length = customLength_;
    uint32_t result = W6SchemeGetCustomField(table_, name, buffer.get(), &length);
    if (result == kNoCustomField)
        return false;
    expectOk(result);
    value.assign(buffer.get(), strnlen(buffer.get(), customLength_));
    return true;
}

// A table without a msgid keeps the id it came with and does not raise the feature bit.
void MessageBuilder::readId()
{
    std::string text;
    if (!readCustomField("msgid", text))
        return;
    features_ |= MV_FEATURE_MSGID;
    message_.id = parseMessageId(text.c_str());
}

// Joins the fields that exist with semicolons, for example "userstamp=A;request=B". A field that
// exists but is empty still contributes its prefix.
void MessageBuilder::readHints()
{
    std::string hints;
    std::string value;
    bool first = true;
    for (const HintField &hint : kHintFields) {
        if (readCustomField(hint.customField, value)) {
            if (!hints.empty())
                hints += ';';
            hints += hint.prefix;
            hints += value;
        }
        // Only the first pass can raise the bit; text added by later entries says nothing about a
        // user stamp.
        if (first && !hints.empty())
            features_ |= MV_FEATURE_USERSTAMP;
        first = false;
    }
    if (!hints.empty())
        message_.hints = newText(hints.c_str());
}

// Lays the fields out one after another, each at its own alignment. Sizes 1 and 8 with alignments
// 1 and 8 give offsets 0 and 8 and a message size of 16. The size ends with the last field and is
// not rounded up.
void MessageBuilder::readFields()
{
    mv_field_desc_t *tail = nullptr;
    uint32_t end = 0;
    for (uint32_t number = 0; number < message_.num_fields; ++number) {
        auto *field = new mv_field_desc_t{};
        appendRecord(message_.fields, tail, field);
        W6FieldInfo info{};
        expectOk(W6SchemeGetFieldInfoByIndex(table_, number, &info));
        uint32_t size = 0;
        uint32_t alignment = 1;
        expectOk(W6SysTypeGetSizeAndAlign(info.type, info.num1, info.num2, &size, &alignment));
        field->name = newText(info.name, strnlen(info.name, sizeof info.name), kNameBufferSize);
        field->type = newText(info.type, strnlen(info.type, sizeof info.type), kNameBufferSize);
        field->offset = alignUp(end, alignment ? alignment : 1);
        field->size = size;
        // The map only borrows the record, which the tree owns. If a name occurs twice, the later
        // field wins.
        fieldsByName_[field->name] = field;
        // Checked in 64 bits before the 32-bit sum below, which would wrap and place the next
        // field over earlier ones.
        if (uint64_t{field->offset} + size > UINT32_MAX)
            throw SchemeBuildFailure{MV_ERR_INTERNAL};
        end = field->offset + size;
    }
    message_.size = end;
    message_.defaults = newBlock(end);
}

void MessageBuilder::readDefaults()
{
    auto *defaults = static_cast<unsigned char *>(const_cast<void *>(message_.defaults));
    uint32_t number = 0;
    // The list was built in platform index order, so counting along it gives the index the
    // platform queries need.
    for (mv_field_desc_t *field = message_.fields; field; field = field->next, ++number) {
        std::string text = readSizedText(table_, [number](W6HTABLE table, char *buffer, uint32_t *length) {
            return W6SchemeGetFieldDefValueByIndex(table, number, buffer, length);
        });
        field->reserved1 = 0;
        // An empty default text counts as no default, and def_value stays null.
        if (text.empty())
            continue;
        W6FieldInfo info{};
        expectOk(W6SchemeGetFieldInfoByIndex(table_, number, &info));
        uint32_t size = field->size;
        // Converts straight into the defaults block at the field's offset, so the block has the
        // layout of a record and def_value is a pointer into it, not an allocation of its own.
        expectOk(W6StrToW6Type(defaults + field->offset, &size, nullptr, info.type, info.num1, info.num2,
                               text.c_str(), 0));
        field->def_value = defaults + field->offset;
    }
}

void MessageBuilder::readIndexes()
{
    expectOk(W6SchemeGetIndexCount(table_, &message_.num_indices));
    if (message_.num_indices > 0)
        features_ |= MV_FEATURE_INDEXES;
    mv_index_desc_t *tail = nullptr;
    for (uint32_t number = 0; number < message_.num_indices; ++number)
        readIndex(number, tail);
}

void MessageBuilder::readIndex(uint32_t number, mv_index_desc_t *&tail)
{
    // Holds the platform's index handle for the whole method, including when a later step throws.
    OwnedIndex index;
    expectOk(W6SchemeGetIndexByIndex(table_, number, Receiver(index)));
    auto *descriptor = new mv_index_desc_t{};
    appendRecord(message_.indices, tail, descriptor);
    std::string name = readSizedText(index.get(), W6SchemeGetIndexName);
    descriptor->name = newText(name.c_str());
    uint32_t unique = 0;
    expectOk(W6SchemeGetIndexInfo(index.get(), &unique));
    if (unique)
        descriptor->hints = newText("unique");
    expectOk(W6SchemeGetIndexFieldCount(index.get(), &descriptor->num_fields));
    mv_indexfield_desc_t *fieldTail = nullptr;
    for (uint32_t m = 0; m < descriptor->num_fields; ++m) {
        W6IndexFieldInfo info{};
        expectOk(W6SchemeGetIndexFieldInfo(index.get(), m, &info));
        auto *indexField = new mv_indexfield_desc_t{};
        appendRecord(descriptor->fields, fieldTail, indexField);
        indexField->sort = info.descending ? 1 : 0;
        // Resolves the name to the message's own field record, which the index field refers to
        // without owning. A name missing from the field list ends the build.
        auto found = fieldsByName_.find(std::string(info.name, strnlen(info.name, sizeof info.name)));
        if (found == fieldsByName_.end())
            throw SchemeBuildFailure{MV_ERR_INTERNAL};
        indexField->field = found->second;
    }
}

} // namespace morva
