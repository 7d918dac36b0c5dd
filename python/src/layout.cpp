/*
 * Copies the library's linked descriptors into strings and vectors of its own, and reads binary
 * time values. layoutOf() goes down from the scheme to its tables, and from each table to its
 * fields and indexes. valueKind() settles there how a field is read, from its type text and its
 * size together, so later readers need not look at the text again. timeMilliseconds() lets
 * timeParts() refuse impossible dates before it does any day arithmetic.
 */
#include "layout.h"

#include <cstring>

namespace morva::python {
namespace {

// A std::string must not be built from a null pointer, so a missing text becomes an empty one.
std::string textOf(const char *text)
{
    return text != nullptr ? text : "";
}

ValueKind integerKind(char sign, char width)
{
    bool isSigned = sign == 'i';
    switch (width) {
    case '1': return isSigned ? ValueKind::I1 : ValueKind::U1;
    case '2': return isSigned ? ValueKind::I2 : ValueKind::U2;
    case '4': return isSigned ? ValueKind::I4 : ValueKind::U4;
    case '8': return isSigned ? ValueKind::I8 : ValueKind::U8;
    // Bytes doubles as the answer for a width that does not exist, such as i3; valueKind() tests
    // for it.
    default: return ValueKind::Bytes;
    }
}

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
int64_t daysFromCivil(int64_t year, unsigned month, unsigned day)
{
    // January and February count with the year before, which puts the leap day at the end of the
    // counted year.
    year -= month <= 2;
    // Division truncates toward zero, so a negative year is shifted by 399 first to round down to
    // its 400-year era.
    int64_t era = (year >= 0 ? year : year - 399) / 400;
    auto yearOfEra = static_cast<unsigned>(year - era * 400);
    unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 1970-01-01 counts as year 1969: era 4, year 369 of the era, day 306 of the year. That makes
    // day 135080 of the era, and 4 * 146097 + 135080 - 719468 is 0.
    return era * 146097 + static_cast<int64_t>(dayOfEra) - 719468;
}

unsigned daysInMonth(int year, int month)
{
    // The month must be 1 to 12, since it indexes the table unchecked.
    static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

FieldLayout fieldLayoutOf(const mv_field_desc_t &field)
{
    FieldLayout item;
    item.name = textOf(field.name);
    item.type = textOf(field.type);
    item.desc = textOf(field.desc);
    item.size = field.size;
    item.offset = field.offset;
    item.kind = valueKind(item.type, field.size);
    item.hasDefault = field.def_value != nullptr;
    return item;
}

IndexLayout indexLayoutOf(const mv_index_desc_t &index)
{
    IndexLayout item;
    item.name = textOf(index.name);
    item.hints = textOf(index.hints);
    // An entry without a field keeps its place under an empty name, so the order of the index
    // fields holds.
    for (const mv_indexfield_desc_t *field = index.fields; field != nullptr; field = field->next)
        item.fields.push_back({field->field != nullptr ? textOf(field->field->name) : "", field->sort != 0});
    return item;
}

TableLayout tableLayoutOf(const mv_message_desc_t &message)
{
    TableLayout table;
    table.name = textOf(message.name);
    table.desc = textOf(message.desc);
    table.hints = textOf(message.hints);
    table.id = message.id;
    table.size = message.size;
    for (const mv_field_desc_t *field = message.fields; field != nullptr; field = field->next)
        table.fields.push_back(fieldLayoutOf(*field));
    for (const mv_index_desc_t *index = message.indices; index != nullptr; index = index->next)
        table.indexes.push_back(indexLayoutOf(*index));
    // Without default values the vector stays empty, which readers must test before they use an
    // offset into it.
    if (message.defaults != nullptr) {
        const auto *bytes = static_cast<const uint8_t *>(message.defaults);
        table.defaults.assign(bytes, bytes + message.size);
    }
    return table;
}

} // namespace

ValueKind valueKind(const std::string &type, uint32_t size)
{
    if (type.size() == 2 && (type[0] == 'i' || type[0] == 'u')) {
        ValueKind kind = integerKind(type[0], type[1]);
        // The size may exceed the width but not fall short: i4 in 8 bytes is I4, i4 in 2 bytes is
        // Bytes. Reading a number therefore stays inside its field.
        return kind != ValueKind::Bytes && valueWidth(kind) <= size ? kind : ValueKind::Bytes;
    }
    if (type == "f")
        return size >= sizeof(double) ? ValueKind::Real : ValueKind::Bytes;
    if (type.empty())
        return ValueKind::Bytes;
    switch (type[0]) {
    case 'c': return ValueKind::Text;
    // timeParts() reads up to byte 9: the year at 0, five single bytes from 2, the milliseconds at
    // 8. Byte 7 is not read.
    case 't': return size >= 10 ? ValueKind::Time : ValueKind::Bytes;
    case 'd':
    case 's': return size >= 2 ? ValueKind::Decimal : ValueKind::Bytes;
    default: return ValueKind::Bytes;
    }
}

size_t valueWidth(ValueKind kind)
{
    switch (kind) {
    case ValueKind::I1:
    case ValueKind::U1: return 1;
    case ValueKind::I2:
    case ValueKind::U2: return 2;
    case ValueKind::I4:
    case ValueKind::U4: return 4;
    case ValueKind::I8:
    case ValueKind::U8:
    case ValueKind::Real:
    case ValueKind::Time:
    case ValueKind::Decimal: return 8;
    case ValueKind::Text:
    case ValueKind::Bytes: return 0;
    }
    return 0;
}

SharedLayout layoutOf(const mv_scheme_desc_t *scheme)
{
    if (scheme == nullptr)
        return nullptr;
    auto layout = std::make_shared<Layout>();
    layout->features = scheme->features;
    for (const mv_message_desc_t *message = scheme->messages; message != nullptr; message = message->next)
        layout->tables.push_back(tableLayoutOf(*message));
    return layout;
}

const TableLayout *tableNamed(const Layout &layout, const std::string &name)
{
    for (const TableLayout &table : layout.tables)
        if (table.name == name)
            return &table;
    // A found table is a pointer into the layout, so it is valid only while the caller keeps that
    // layout.
    return nullptr;
}

std::optional<TimeParts> timeParts(const uint8_t *value)
{
    uint16_t year = 0, millisecond = 0;
    // A field can start at an odd address in the record, hence memcpy and no cast.
    std::memcpy(&year, value, 2);
    std::memcpy(&millisecond, value + 8, 2);
    TimeParts parts{year, value[2], value[3], value[4], value[5], value[6], millisecond};
    // The month is tested before the day because daysInMonth() relies on it, and || stops at the
    // first failure.
    if (parts.year < 1 || parts.year > 9999 || parts.month < 1 || parts.month > 12 || parts.day < 1 ||
        parts.day > static_cast<int>(daysInMonth(parts.year, parts.month)) || parts.hour > 23 || parts.minute > 59 ||
        parts.second > 59 || parts.millisecond > 999)
        return std::nullopt;
    return parts;
}

std::optional<int64_t> timeMilliseconds(const uint8_t *value)
{
    std::optional<TimeParts> parts = timeParts(value);
    if (!parts)
        return std::nullopt;
    int64_t days = daysFromCivil(parts->year, static_cast<unsigned>(parts->month), static_cast<unsigned>(parts->day));
    int64_t seconds = days * 86400 + parts->hour * 3600 + parts->minute * 60 + parts->second;
    // One second and a half into 1970-01-02 gives 1 * 86400 + 1 seconds, so 86401500.
    return seconds * 1000 + parts->millisecond;
}

} // namespace morva::python
