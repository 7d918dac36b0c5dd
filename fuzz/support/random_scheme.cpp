/*
 * Builds a random scheme description out of fuzz input and has it turned into three forms: the
 * model, the platform scheme and the library's descriptor. The constructor does all the work: it
 * lists the tables in a head section, lets addTable append one section per table, then ends the
 * list and passes it on. Sections and pairs hold bare pointers, so their texts are stored through
 * keep and live as long as the object. A refusal at any step leaves descriptor_ null, which is
 * what ok() tests.
 */
#include "support/random_scheme.h"

#include "scheme/scheme.h"
#include "scheme/scheme_text.h"

namespace fuzzing {
namespace {

constexpr const char *kSchemeName = "FZ";

// Types with a fixed text; the others take their numbers from the input.
constexpr const char *kFixedTypes[] = {"i1", "i2", "i4", "i8", "u1", "u2", "u4", "u8", "f", "t", "a"};
constexpr size_t kFixedCount = sizeof kFixedTypes / sizeof kFixedTypes[0];

} // namespace

RandomScheme::RandomScheme(FuzzedDataProvider &input)
{
    uint32_t tables = input.ConsumeIntegralInRange<uint32_t>(1, 3);
    std::vector<W6SchemePair> head;
    for (uint32_t t = 0; t < tables; ++t)
        head.push_back({keep("table"), keep("t" + std::to_string(t))});
    head.push_back({nullptr, nullptr});
    pairs_.push_back(std::move(head));
    sections_.push_back({keep(std::string("dbscheme:") + kSchemeName), nullptr});
    for (uint32_t t = 0; t < tables; ++t)
        addTable(input, t);
    // The head and each addTable call append one entry to both vectors, so equal indexes belong
    // together. The null section is added afterwards because it has no pairs.
    for (size_t i = 0; i < sections_.size(); ++i)
        sections_[i].pairs = pairs_[i].data();
    sections_.push_back({nullptr, nullptr});

    if (w6::schemeFromStruct(sections_.data(), kSchemeName, model_) != W6ERR_OK)
        return;
    if (W6SchemeCreateSchemeFromStruct(&platform_, sections_.data(), kSchemeName) != W6ERR_OK) {
        // Clears whatever the failed call left, so the destructor does not free it.
        platform_ = nullptr;
        return;
    }
    mv_scheme_desc_t *descriptor = nullptr;
    if (morva::Scheme::make(platform_, &descriptor) == MV_ERR_OK)
        descriptor_ = descriptor;
}

RandomScheme::~RandomScheme()
{
    // The descriptor was made from the platform scheme, so it goes first.
    morva::Scheme::release(descriptor_);
    if (platform_ != nullptr)
        W6SchemeFreeScheme(platform_);
}

const mv_message_desc_t *RandomScheme::message(uint32_t index) const
{
    const mv_message_desc_t *message = descriptor_ != nullptr ? descriptor_->messages : nullptr;
    for (; message != nullptr && index > 0; --index)
        message = message->next;
    return message;
}

void RandomScheme::addTable(FuzzedDataProvider &input, uint32_t number)
{
    std::string table = "t" + std::to_string(number);
    std::vector<W6SchemePair> pairs;
    uint32_t fields = input.ConsumeIntegralInRange<uint32_t>(1, 8);
    for (uint32_t f = 0; f < fields; ++f) {
        std::string field = "f" + std::to_string(f) + "," + fieldType(input);
        // One value in eight adds a raw third part of up to 24 characters.
        if (input.ConsumeIntegralInRange<uint8_t>(0, 7) == 0)
            field += "," + input.ConsumeRandomLengthString(24);
        pairs.push_back({keep("field"), keep(std::move(field))});
    }
    // Bit 1 adds an index, bits 2 and 4 alter that index, and bit 8 adds a message id. 7 gives
    // "IDX,UNIQUE,f0,desc" and 5 gives "IDX,f0,desc". Field f0 exists in every table, as there is
    // at least one field.
    uint8_t extras = input.ConsumeIntegral<uint8_t>();
    if (extras & 1)
        pairs.push_back({keep("index"), keep(std::string("IDX,") + ((extras & 2) ? "UNIQUE," : "") + "f0" +
                                             ((extras & 4) ? ",desc" : ""))});
    if (extras & 8)
        pairs.push_back({keep("msgid"), keep(std::to_string(input.ConsumeIntegral<int32_t>()))});
    pairs.push_back({nullptr, nullptr});
    pairs_.push_back(std::move(pairs));
    sections_.push_back({keep(std::string("table:") + kSchemeName + ":" + table), nullptr});
}

std::string RandomScheme::fieldType(FuzzedDataProvider &input)
{
    uint8_t pick = input.ConsumeIntegral<uint8_t>();
    // With 11 fixed types the remainder runs from 0 to 16: up to 10 picks a fixed text, 11 to 15
    // pick c, b, z, d and s, and 16 takes raw text. A byte of 31 leaves 14, a "d" type.
    uint8_t kind = pick % (kFixedCount + 6);
    if (kind < kFixedCount)
        return kFixedTypes[kind];
    switch (kind - kFixedCount) {
    case 0:
        return "c" + std::to_string(input.ConsumeIntegralInRange<uint32_t>(0, 300));
    case 1:
        return "b" + std::to_string(input.ConsumeIntegralInRange<uint32_t>(0, 300));
    case 2:
        return "z" + std::to_string(input.ConsumeIntegralInRange<uint32_t>(0, 300));
    case 3:
    case 4: {
        // Precisions past what 64 bits hold and scales past the precision
        // are in range on purpose: the platform must refuse or carry them.
        uint32_t precision = input.ConsumeIntegralInRange<uint32_t>(0, 40);
        uint32_t scale = input.ConsumeIntegralInRange<uint32_t>(0, 41);
        return (kind - kFixedCount == 3 ? "d" : "s") + std::to_string(precision) + "." + std::to_string(scale);
    }
    default:
        return input.ConsumeRandomLengthString(8);
    }
}

const char *RandomScheme::keep(std::string text)
{
    // A deque does not move its elements when it grows at the end, so earlier pointers stay valid,
    // even for short strings held inside the string object.
    return texts_.emplace_back(std::move(text)).c_str();
}

} // namespace fuzzing
