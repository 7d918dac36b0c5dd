/*
 * Builds, copies and releases descriptor trees: a scheme record with a list of messages, each
 * holding lists of fields and indexes. Both make and copy keep the unfinished tree in an owning
 * root and link each record into it before filling it, so an early return or exception releases
 * everything made so far. Only the finished tree is handed out through `out`. Releasing walks the
 * same lists and frees what each record owns.
 */
#include "scheme.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>

#include "descriptor_memory.h"
#include "message_builder.h"
#include "owned_handles.h"

namespace morva {

namespace {

// A tree under construction: released whole unless handed out.
using PartialTree = OwnedDescriptor;

// Frees the index's own texts and index field records. The fields those records point at belong to
// the message and are left alone.
void releaseIndex(mv_index_desc_t *index)
{
    deleteText(index->name);
    deleteText(index->desc);
    deleteText(index->hints);
    for (mv_indexfield_desc_t *field = index->fields; field;) {
        // The link is read before its record is deleted; the other release loops do the same.
        mv_indexfield_desc_t *next = field->next;
        delete field;
        field = next;
    }
    delete index;
}

// def_value is not freed here, because it points into the message's defaults block, which
// releaseMessage frees once.
void releaseField(mv_field_desc_t *field)
{
    deleteText(field->name);
    deleteText(field->desc);
    deleteText(field->type);
    delete field;
}

void releaseMessage(mv_message_desc_t *message)
{
    for (mv_index_desc_t *index = message->indices; index;) {
        mv_index_desc_t *next = index->next;
        releaseIndex(index);
        index = next;
    }
    for (mv_field_desc_t *field = message->fields; field;) {
        mv_field_desc_t *next = field->next;
        releaseField(field);
        field = next;
    }
    deleteText(message->name);
    deleteText(message->desc);
    deleteText(message->hints);
    deleteBlock(message->defaults);
    delete message;
}

// Keeps a null text null, so optional texts such as descriptions stay absent in the copy.
char *copyText(const char *text, size_t bufferSize = 0)
{
    return text ? newText(text, bufferSize) : nullptr;
}

// Copies one message; index fields point at the copy's own fields, found by
// name as the builder finds them.  Throws SchemeBuildFailure.
void copyMessage(const mv_message_desc_t &source, mv_message_desc_t &copy)
{
    copy.size = source.size;
    copy.num_fields = source.num_fields;
    copy.id = source.id;
    copy.num_indices = source.num_indices;
    copy.name = copyText(source.name, kNameBufferSize);
    copy.desc = copyText(source.desc);
    copy.hints = copyText(source.hints);
    // Allocated even when the source has no defaults, since the fields' default pointers below are
    // formed from this block.
    auto *defaults = newBlock(source.size);
    copy.defaults = defaults;
    if (source.defaults)
        std::memcpy(defaults, source.defaults, source.size);

    std::unordered_map<std::string, const mv_field_desc_t *> fieldsByName;
    mv_field_desc_t *fieldTail = nullptr;
    for (const mv_field_desc_t *field = source.fields; field; field = field->next) {
        auto *duplicate = new mv_field_desc_t{};
        appendRecord(copy.fields, fieldTail, duplicate);
        duplicate->name = copyText(field->name, kNameBufferSize);
        duplicate->desc = copyText(field->desc);
        duplicate->type = copyText(field->type, kNameBufferSize);
        duplicate->size = field->size;
        duplicate->offset = field->offset;
        // Moves the pointer to the copy's block by keeping its distance from the start: a default
        // 12 bytes into the source block ends up 12 bytes into the new one.
        if (field->def_value)
            duplicate->def_value = defaults + (static_cast<const unsigned char *>(field->def_value) -
                                               static_cast<const unsigned char *>(source.defaults));
        // Fields without a name cannot be found by an index. For a repeated name the last field
        // wins.
        if (duplicate->name)
            fieldsByName[duplicate->name] = duplicate;
    }

    mv_index_desc_t *indexTail = nullptr;
    for (const mv_index_desc_t *index = source.indices; index; index = index->next) {
        auto *duplicate = new mv_index_desc_t{};
        appendRecord(copy.indices, indexTail, duplicate);
        duplicate->num_fields = index->num_fields;
        duplicate->name = copyText(index->name);
        duplicate->desc = copyText(index->desc);
        duplicate->hints = copyText(index->hints);
        mv_indexfield_desc_t *tail = nullptr;
        for (const mv_indexfield_desc_t *field = index->fields; field; field = field->next) {
            auto *indexField = new mv_indexfield_desc_t{};
            appendRecord(duplicate->fields, tail, indexField);
            indexField->sort = field->sort;
            // A missing field or name is treated like a failed lookup, so the copy fails rather
            // than keep a pointer into the source tree.
            auto found = field->field && field->field->name ? fieldsByName.find(field->field->name)
                                                            : fieldsByName.end();
            if (found == fieldsByName.end())
                throw SchemeBuildFailure{MV_ERR_INTERNAL};
            indexField->field = found->second;
        }
    }
}

} // namespace

uint32_t Scheme::make(W6HSCHEME scheme, mv_scheme_desc_t **out)
{
    if (!scheme || !out)
        return MV_ERR_INVALIDARGUMENT;
    try {
        uint32_t count = 0;
        if (W6SchemeGetTableCount(scheme, &count) != W6ERR_OK)
            return MV_ERR_INTERNAL;
        // The message count is stored up front, and the loop must link one message per table for
        // it to hold. An early return below releases the root with all messages linked so far.
        PartialTree root(new mv_scheme_desc_t{1, MV_FEATURE_BASE, count, nullptr});
        mv_message_desc_t *tail = nullptr;
        for (uint32_t number = 0; number < count; ++number) {
            // Declared inside the loop, so each table handle is released before the next is
            // fetched.
            OwnedTable table;
            if (W6SchemeGetTableByIndex(scheme, number, Receiver(table)) != W6ERR_OK)
                return MV_ERR_INTERNAL;
            auto *message = new mv_message_desc_t{};
            appendRecord(root->messages, tail, message);
            // The builder writes through references into the tree and adds its feature bits to the
            // root, so the scheme's features are the union over its messages.
            MessageBuilder(table.get(), *message, root->features).build();
        }
        *out = root.release();
        return MV_ERR_OK;
    } catch (const SchemeBuildFailure &failure) {
        // Passes on the builder's own code, such as overflow for a message id out of range; other
        // exceptions become the internal error below.
        return failure.code;
    } catch (...) {
        return MV_ERR_INTERNAL;
    }
}

// Also serves as the release function of OwnedDescriptor, so it must cope with a tree that is only
// partly filled.
uint32_t Scheme::release(mv_scheme_desc_t *desc)
{
    if (!desc)
        return MV_ERR_OK;
    for (mv_message_desc_t *message = desc->messages; message;) {
        mv_message_desc_t *next = message->next;
        releaseMessage(message);
        message = next;
    }
    delete desc;
    return MV_ERR_OK;
}

uint32_t Scheme::copy(const mv_scheme_desc_t *desc, mv_scheme_desc_t **out)
{
    if (!desc || !out)
        return MV_ERR_INVALIDARGUMENT;
    try {
        PartialTree root(new mv_scheme_desc_t{desc->kind, desc->features, desc->num_messages, nullptr});
        mv_message_desc_t *tail = nullptr;
        for (const mv_message_desc_t *message = desc->messages; message; message = message->next) {
            auto *duplicate = new mv_message_desc_t{};
            appendRecord(root->messages, tail, duplicate);
            copyMessage(*message, *duplicate);
        }
        *out = root.release();
        return MV_ERR_OK;
    } catch (...) {
        // Unlike make, every exception ends in the same code, including one thrown for an
        // unresolved index field.
        return MV_ERR_INTERNAL;
    }
}

} // namespace morva
