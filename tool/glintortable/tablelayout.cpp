/*
 * Turns a message descriptor's linked lists of fields and index fields into a layout that owns its
 * texts. One pass over the fields numbers them in list order and picks out the revision and action
 * fields on the way; the key is then read from the first index.
 */
#include "tablelayout.h"

#include "params/paramstrings.h"

namespace glintor {
namespace {

// A std::string must not be made from a null pointer, so a missing text becomes an empty one.
std::string text(const char *s)
{
    return s ? s : "";
}

} // namespace

TTableLayout LayoutOf(const mv_message_desc_t &message)
{
    TTableLayout layout;
    layout.Name = text(message.name);
    layout.DataSize = message.size;
    layout.Hints = text(message.hints);
    uint32_t number = 0;
    for (const mv_field_desc_t *field = message.fields; field; field = field->next, ++number) {
        TFieldExtractor extractor;
        extractor.Index = number;
        extractor.Name = text(field->name);
        extractor.FieldType = text(field->type);
        extractor.Size = field->size;
        extractor.Offset = field->offset;
        // A missing or empty description falls back to the field's name.
        extractor.Title = field->desc && *field->desc ? field->desc : extractor.Name;
        if (SameText(extractor.Name, "replRev"))
            layout.Revision = TKeyField{extractor.FieldType, field->size, field->offset};
        else if (SameText(extractor.Name, "replAct"))
            layout.ActOffset = static_cast<int32_t>(field->offset);
        layout.Fields.push_back(std::move(extractor));
    }
    const mv_index_desc_t *first = message.indices;
    if (first && first->fields) {
        std::vector<TKeyField> key;
        // Index entries without a field are skipped, so the key may be present and yet empty.
        for (const mv_indexfield_desc_t *f = first->fields; f; f = f->next)
            if (f->field)
                key.push_back({text(f->field->type), f->field->size, f->field->offset});
        layout.Key = std::move(key);
    }
    return layout;
}

} // namespace glintor
