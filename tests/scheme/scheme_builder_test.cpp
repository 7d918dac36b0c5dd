// Scheme descriptors built from platform schemes: layout, defaults, ids,
// hints, features and indexes, every failure branch, copy and release.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "morva.h"
#include "scheme/scheme.h"
#include "testing.h"
#include "w6sys.h"

namespace {

// A platform scheme read from a file, released at the end of the scope.
class PlatformScheme {
public:
    // A constructor cannot return the platform's code, so it is kept in result_ and the tests
    // check it before they use the handle.
    explicit PlatformScheme(const std::string &path, const char *name = "EVERY")
    {
        std::string url = "|FILE|" + path + "|" + name;
        result_ = W6SchemeCreateSchemeFromUrl(&scheme_, url.c_str(), nullptr, 5000, 0);
    }
    ~PlatformScheme()
    {
        if (scheme_)
            W6SchemeFreeScheme(scheme_);
    }
    // A copy would hold the same handle, and both destructors would free it.
    PlatformScheme(const PlatformScheme &) = delete;
    PlatformScheme &operator=(const PlatformScheme &) = delete;

    W6HSCHEME get() const { return scheme_; }
    uint32_t result() const { return result_; }

private:
    W6HSCHEME scheme_ = nullptr;
    uint32_t result_ = 0;
};

// A scheme file written for one test.
class SchemeFile {
public:
    // Takes only the lines of table "t", such as "field=a,i4"; the scheme and table headers are
    // written in front of them. Process id and counter keep the names apart, both between test
    // processes running side by side and between files of one process.
    explicit SchemeFile(const std::string &tables)
        : path_(std::filesystem::temp_directory_path() /
                ("scheme_builder_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++) + ".scheme"))
    {
        // The stream is a temporary that closes at the end of this statement, so the text is on
        // file before a PlatformScheme reads it.
        std::ofstream(path_) << "[dbscheme:EVERY]\ntable=t\n\n[table:EVERY:t]\n" << tables;
    }
    ~SchemeFile() { std::filesystem::remove(path_); }
    std::string path() const { return path_.string(); }

private:
    static inline int counter_ = 0;
    std::filesystem::path path_;
};

// Descriptors come from Scheme::make or Scheme::copy and must go back through Scheme::release, not
// delete. unique_ptr skips the call for null.
struct DescriptorDeleter {
    void operator()(mv_scheme_desc_t *desc) const { morva::Scheme::release(desc); }
};
using Descriptor = std::unique_ptr<mv_scheme_desc_t, DescriptorDeleter>;

// A bare path, because PlatformScheme puts the URL around it.
const std::string kEveryType = std::string(SCHEME_DATA_DIR) + "/every_type.scheme";

// Uses EXPECT because ASSERT cannot leave a function that returns a value. After a failure the
// result can be null, so callers check it before they read it.
Descriptor build(const PlatformScheme &scheme)
{
    mv_scheme_desc_t *desc = nullptr;
    EXPECT_EQ(scheme.result(), W6ERR_OK);
    EXPECT_EQ(morva::Scheme::make(scheme.get(), &desc), MV_ERR_OK);
    return Descriptor(desc);
}

struct FieldExpectation {
    const char *name;
    const char *type;
    uint32_t size;
    uint32_t offset;
    // With a default, def_value must point into the message's block of defaults at the field's own
    // offset; without one it must be null.
    bool hasDefault;
};

// Offsets show the alignment at work. "price" ends at 32 + 11 = 43, and "big" moves up to 48
// because an i8 or u8 starts at a multiple of 8. "tiny" ends at 65, so "word" starts at 66. The c,
// b, d, s and z types follow without a gap, as "zz" does at 81. The order matters, since the
// checks below address fields by their position here.
const FieldExpectation kEveryFields[] = {
    {"replID", "i8", 8, 0, false},   {"flag", "a", 1, 8, false},      {"small", "i1", 1, 9, true},
    {"code", "u2", 2, 10, true},     {"count", "i4", 4, 12, true},    {"label", "c5", 6, 16, true},
    {"moment", "t", 10, 22, true},   {"price", "d16.5", 11, 32, true}, {"big", "u8", 8, 48, false},
    {"ratio", "f", 8, 56, true},     {"tiny", "u1", 1, 64, false},    {"word", "i2", 2, 66, false},
    {"blob", "b3", 3, 68, false},    {"dword", "u4", 4, 72, false},   {"sd", "s5.2", 5, 76, false},
    {"zz", "z4", 4, 81, false},
};

// Checks the whole descriptor of every_type.scheme; used for built and
// copied descriptors alike.
void expectEveryTypeDescriptor(const mv_scheme_desc_t &desc)
{
    EXPECT_EQ(desc.kind, 1u);
    // Features describe the scheme as a whole: one message is enough to set them, as "plain" below
    // has neither hints nor indexes.
    EXPECT_EQ(desc.features, MV_FEATURE_BASE | MV_FEATURE_MSGID | MV_FEATURE_INDEXES | MV_FEATURE_USERSTAMP);
    ASSERT_EQ(desc.num_messages, 2u);

    const mv_message_desc_t *every = desc.messages;
    ASSERT_NE(every, nullptr);
    EXPECT_STREQ(every->name, "every");
    EXPECT_EQ(every->id, 16);
    EXPECT_STREQ(every->hints, "userstamp=moment;recstamp=moment;request=ask;reply=1");
    EXPECT_EQ(every->desc, nullptr);
    // The last field starts at 81 and takes 4 bytes; the end is not rounded up to 88.
    EXPECT_EQ(every->size, 85u);
    ASSERT_EQ(every->num_fields, std::size(kEveryFields));

    std::vector<const mv_field_desc_t *> fields;
    // Walks the linked list itself, so a wrong num_fields and a broken chain are both noticed. The
    // size check that follows must come before the indexing in the loop.
    for (const mv_field_desc_t *field = every->fields; field; field = field->next)
        fields.push_back(field);
    ASSERT_EQ(fields.size(), std::size(kEveryFields));
    // One block of defaults covers the whole message, laid out like the message itself, so a
    // field's offset is valid in both.
    const auto *defaults = static_cast<const unsigned char *>(every->defaults);
    for (size_t i = 0; i < fields.size(); ++i) {
        const FieldExpectation &want = kEveryFields[i];
        EXPECT_STREQ(fields[i]->name, want.name);
        EXPECT_STREQ(fields[i]->type, want.type) << want.name;
        EXPECT_EQ(fields[i]->size, want.size) << want.name;
        EXPECT_EQ(fields[i]->offset, want.offset) << want.name;
        EXPECT_EQ(fields[i]->def_value, want.hasDefault ? defaults + want.offset : nullptr) << want.name;
        EXPECT_EQ(fields[i]->reserved0 | fields[i]->reserved1 | fields[i]->reserved2, 0u) << want.name;
        // A field without a default still has its place in the block, and those bytes must be
        // zero.
        if (!want.hasDefault) {
            EXPECT_EQ(std::vector<unsigned char>(defaults + want.offset, defaults + want.offset + want.size),
                      std::vector<unsigned char>(want.size, 0))
                << want.name;
        }
    }

    // Default values in binary form, read back through the value functions.
    struct DefaultText {
        size_t field;
        const char *text;
    };
    // The numbers are positions in kEveryFields. The value 513 is 0x0201, so swapped bytes would
    // show up as 258.
    const DefaultText texts[] = {{2, "-5"}, {3, "513"}, {4, "7"}, {5, "abc"}, {6, "2012/08/27 12:55:06.007"},
                                 {9, "1.500000"}};
    for (const auto &t : texts) {
        char buffer[64];
        uint32_t size = sizeof buffer;
        ASSERT_EQ(mv_getstr(fields[t.field]->type, fields[t.field]->def_value, buffer, &size), MV_ERR_OK);
        EXPECT_STREQ(buffer, t.text) << fields[t.field]->name;
    }
    // The decimal default is checked in its parts: mantissa -12345000 with scale 5 stands for
    // -123.45, and the trailing zeros show that it was scaled to the five decimals of d16.5.
    int64_t mantissa = 0;
    int8_t scale = 0;
    ASSERT_EQ(mv_bcd_get(fields[7]->def_value, &mantissa, &scale), MV_ERR_OK);
    EXPECT_EQ(mantissa, -12345000);
    EXPECT_EQ(scale, 5);

    ASSERT_EQ(every->num_indices, 2u);
    const mv_index_desc_t *byId = every->indices;
    ASSERT_NE(byId, nullptr);
    EXPECT_STREQ(byId->name, "IDX_ID");
    EXPECT_STREQ(byId->hints, "unique");
    ASSERT_EQ(byId->num_fields, 1u);
    // Compares addresses, not names: an index must refer to the field object in this descriptor's
    // own list. For a copy this also shows that the pointer does not lead back to the source.
    EXPECT_EQ(byId->fields->field, fields[0]);
    EXPECT_EQ(byId->fields->sort, 0u);
    EXPECT_EQ(byId->fields->next, nullptr);
    // The second index lists "price" before "moment", against their order in the message, so index
    // fields keep the order of the index. Only "moment" has sort 1.
    const mv_index_desc_t *byPrice = byId->next;
    ASSERT_NE(byPrice, nullptr);
    EXPECT_STREQ(byPrice->name, "IDX_PRICE");
    EXPECT_EQ(byPrice->hints, nullptr);
    ASSERT_EQ(byPrice->num_fields, 2u);
    EXPECT_EQ(byPrice->fields->field, fields[7]);
    EXPECT_EQ(byPrice->fields->sort, 0u);
    ASSERT_NE(byPrice->fields->next, nullptr);
    EXPECT_EQ(byPrice->fields->next->field, fields[6]);
    EXPECT_EQ(byPrice->fields->next->sort, 1u);
    EXPECT_EQ(byPrice->next, nullptr);

    const mv_message_desc_t *plain = every->next;
    ASSERT_NE(plain, nullptr);
    EXPECT_STREQ(plain->name, "plain");
    EXPECT_EQ(plain->id, 0);
    EXPECT_EQ(plain->hints, nullptr);
    EXPECT_EQ(plain->size, 5u) << "nothing rounds the end of the last field";
    EXPECT_EQ(plain->num_indices, 0u);
    EXPECT_EQ(plain->indices, nullptr);
    EXPECT_EQ(plain->next, nullptr);
}

TEST(SchemeMake, EveryTypeRoundTripsIntoTheDescriptor)
{
    PlatformScheme scheme(kEveryType);
    Descriptor desc = build(scheme);
    ASSERT_NE(desc, nullptr);
    expectEveryTypeDescriptor(*desc);
}

TEST(SchemeMake, FeaturesFollowTheTables)
{
    struct FeatureCase {
        const char *tables;
        uint32_t features;
        const char *hints;
    };
    // LocalTimeField becomes the "userstamp" hint and REC_TIME_FIELD the "recstamp" hint. The name
    // in a hint is copied as text: "recstamp=moment" appears although the table has only the field
    // "a".
    const FeatureCase cases[] = {
        {"field=a,i4\n", MV_FEATURE_BASE, nullptr},
        {"field=a,i4\nmsgid=5\n", MV_FEATURE_BASE | MV_FEATURE_MSGID, nullptr},
        {"field=a,i4\nindex=I,a\n", MV_FEATURE_BASE | MV_FEATURE_INDEXES, nullptr},
        {"field=a,t\nLocalTimeField=a\n", MV_FEATURE_BASE | MV_FEATURE_USERSTAMP, "userstamp=a"},
        // Hints without a user stamp set no feature.
        {"field=a,t\nREC_TIME_FIELD=moment\nreply=1\n", MV_FEATURE_BASE, "recstamp=moment;reply=1"},
        {"field=a,i4\nrequest=x\n", MV_FEATURE_BASE, "request=x"},
    };
    for (const auto &c : cases) {
        SchemeFile file(c.tables);
        PlatformScheme scheme(file.path());
        Descriptor desc = build(scheme);
        ASSERT_NE(desc, nullptr) << c.tables;
        EXPECT_EQ(desc->features, c.features) << c.tables;
        // Absent hints must be a null pointer and not an empty string, which needs a check of its
        // own.
        if (c.hints) {
            EXPECT_STREQ(desc->messages->hints, c.hints) << c.tables;
        } else {
            EXPECT_EQ(desc->messages->hints, nullptr) << c.tables;
        }
    }
}

TEST(SchemeMake, FieldOffsetsFollowAlignment)
{
    struct LayoutCase {
        const char *tables;
        uint32_t secondOffset;
        uint32_t size;
    };
    // The size is the second offset plus the second field's size. After an i4 the i8 moves from 4
    // to 8 and ends at 16. A c2 takes 3 bytes, so the f after it also starts at 8. A t needs only
    // an even offset and goes to 2, while the decimal type stays at 1.
    const LayoutCase cases[] = {
        {"field=a,i4\nfield=b,i8\n", 8, 16},
        {"field=a,i4\nfield=b,u1\n", 4, 5},
        {"field=a,u1\nfield=b,t\n", 2, 12},
        {"field=a,c2\nfield=b,f\n", 8, 16},
        {"field=a,u1\nfield=b,d5.2\n", 1, 6},
    };
    for (const auto &c : cases) {
        SchemeFile file(c.tables);
        PlatformScheme scheme(file.path());
        Descriptor desc = build(scheme);
        ASSERT_NE(desc, nullptr) << c.tables;
        EXPECT_EQ(desc->messages->fields->next->offset, c.secondOffset) << c.tables;
        EXPECT_EQ(desc->messages->size, c.size) << c.tables;
    }
}

TEST(SchemeMake, MessageIdTexts)
{
    struct IdCase {
        const char *text;
        uint32_t result;
        int32_t id;
    };
    // The prefix selects the base: "0x" or "0X" means hex and a leading "0" octal, so "010" is 8
    // and "09" is invalid because 9 is no octal digit. Text that is no complete number is an
    // invalid argument, while a number outside 0 to 2147483647 is an overflow, "-1" included.
    const IdCase cases[] = {
        {"0x10", MV_ERR_OK, 16},
        {"0X1f", MV_ERR_OK, 31},
        {"010", MV_ERR_OK, 8},
        {"16", MV_ERR_OK, 16},
        {"+7", MV_ERR_OK, 7},
        {"0", MV_ERR_OK, 0},
        {"2147483647", MV_ERR_OK, 2147483647},
        {"12a", MV_ERR_INVALIDARGUMENT, 0},
        {"0x", MV_ERR_INVALIDARGUMENT, 0},
        {"09", MV_ERR_INVALIDARGUMENT, 0},
        {"-1", MV_ERR_OVERFLOW, 0},
        {"2147483648", MV_ERR_OVERFLOW, 0},
        {"3000000000", MV_ERR_OVERFLOW, 0},
        {"99999999999999999999", MV_ERR_OVERFLOW, 0},
    };
    for (const auto &c : cases) {
        SchemeFile file(std::string("field=a,i4\nmsgid=") + c.text + "\n");
        PlatformScheme scheme(file.path());
        ASSERT_EQ(scheme.result(), W6ERR_OK) << c.text;
        // A marker address that is never a real descriptor. If it is still there after a failure,
        // make has not touched the caller's pointer, which a null start value could not show.
        mv_scheme_desc_t *desc = reinterpret_cast<mv_scheme_desc_t *>(0x1);
        EXPECT_EQ(morva::Scheme::make(scheme.get(), &desc), c.result) << c.text;
        if (c.result == MV_ERR_OK) {
            EXPECT_EQ(desc->messages->id, c.id) << c.text;
            // Released by hand, because an owning Descriptor would pass the marker to release in
            // the failing cases.
            morva::Scheme::release(desc);
        } else {
            EXPECT_EQ(desc, reinterpret_cast<mv_scheme_desc_t *>(0x1)) << "wrote a descriptor for " << c.text;
        }
    }
}

TEST(SchemeMake, EmptyMessageIdTextIsInvalid)
{
    SchemeFile file("field=a,i4\nmsgid=\n");
    PlatformScheme scheme(file.path());
    // The platform accepts the file, so the error below comes from the builder. An empty msgid
    // differs from a missing one, which builds without the feature.
    ASSERT_EQ(scheme.result(), W6ERR_OK) << "the platform keeps an empty custom field";
    mv_scheme_desc_t *desc = nullptr;
    EXPECT_EQ(morva::Scheme::make(scheme.get(), &desc), MV_ERR_INVALIDARGUMENT);
    EXPECT_EQ(desc, nullptr);
}

TEST(SchemeMake, RejectsNullArguments)
{
    PlatformScheme scheme(kEveryType);
    mv_scheme_desc_t *desc = nullptr;
    EXPECT_EQ(morva::Scheme::make(nullptr, &desc), MV_ERR_INVALIDARGUMENT);
    EXPECT_EQ(morva::Scheme::make(scheme.get(), nullptr), MV_ERR_INVALIDARGUMENT);
    // Releasing null succeeds and needs no check by the caller.
    EXPECT_EQ(morva::Scheme::release(nullptr), MV_ERR_OK);
}

TEST(SchemeMake, EveryPlatformFailureEndsTheBuildAndReleasesEverything)
{
    struct FailureCase {
        const char *function;
        uint32_t skip; // normal calls before the failing one
    };
    // The skip count selects the step that fails. "every" has 16 fields, so 16 normal calls of
    // W6SchemeGetFieldInfoByIndex cover its layout and the next one belongs to the defaults. The
    // counts follow the order of the builder's platform calls and have to change with it.
    const FailureCase cases[] = {
        {"W6SchemeGetTableCount", 0},
        {"W6SchemeGetTableByIndex", 0},
        {"W6SchemeGetTableByIndex", 1},
        {"W6SchemeGetCustomField", 0},           // the first length probe
        {"W6SchemeGetCustomField", 5},           // reading msgid
        {"W6SchemeGetCustomField", 7},           // reading a hint field
        {"W6SchemeGetTableName", 0},
        {"W6SchemeGetFieldCount", 0},
        {"W6SchemeGetFieldInfoByIndex", 3},
        {"W6SchemeGetFieldInfoByIndex", 16},     // read again for a default value
        {"W6SysTypeGetSizeAndAlign", 5},
        {"W6SchemeGetFieldDefValueByIndex", 0},  // a probe
        {"W6SchemeGetFieldDefValueByIndex", 5},  // a read
        {"W6StrToW6Type", 2},
        {"W6SchemeGetIndexCount", 0},
        {"W6SchemeGetIndexByIndex", 1},
        {"W6SchemeGetIndexName", 0},
        {"W6SchemeGetIndexName", 1},
        {"W6SchemeGetIndexInfo", 0},
        {"W6SchemeGetIndexFieldCount", 1},
        {"W6SchemeGetIndexFieldInfo", 2},
        {"W6SchemeGetTableCount", 0},
    };
    PlatformScheme scheme(kEveryType);
    ASSERT_EQ(scheme.result(), W6ERR_OK);
    for (const auto &c : cases) {
        // Call counts start again for each case, while the platform scheme is shared by all of
        // them.
        w6test_reset();
        w6test_fail_after(c.function, c.skip, W6ERR_INTERNAL, 1);
        mv_scheme_desc_t *desc = nullptr;
        EXPECT_EQ(morva::Scheme::make(scheme.get(), &desc), MV_ERR_INTERNAL) << c.function << " after " << c.skip;
        EXPECT_EQ(desc, nullptr) << c.function;
        // Equality shows two things: the planned failure was reached, and the build did not call
        // the function again afterwards.
        EXPECT_EQ(w6test_calls(c.function), c.skip + 1) << c.function << ": the failing call was not reached";
        // Every table and index handle taken was given back.
        uint32_t tablesTaken = w6test_calls("W6SchemeGetTableByIndex") -
                               (std::strcmp(c.function, "W6SchemeGetTableByIndex") == 0 ? 1 : 0);
        // A failed call is counted too but hands out no handle, so it is taken off when this
        // function is the one that fails. With W6SchemeGetTableByIndex and skip 1, two calls leave
        // one handle to free.
        uint32_t indexesTaken = w6test_calls("W6SchemeGetIndexByIndex") -
                                (std::strcmp(c.function, "W6SchemeGetIndexByIndex") == 0 ? 1 : 0);
        EXPECT_EQ(w6test_calls("W6SchemeFreeTableScheme"), tablesTaken) << c.function;
        EXPECT_EQ(w6test_calls("W6SchemeFreeIndex"), indexesTaken) << c.function;
    }
    // Removes the planned failure and builds once more from the same platform scheme.
    w6test_reset();
    Descriptor desc = build(scheme);
    ASSERT_NE(desc, nullptr) << "the platform scheme is intact after the failures";
}

TEST(SchemeCopy, SharesNothingWithTheSource)
{
    PlatformScheme scheme(kEveryType);
    mv_scheme_desc_t *source = nullptr;
    ASSERT_EQ(morva::Scheme::make(scheme.get(), &source), MV_ERR_OK);
    mv_scheme_desc_t *copy = nullptr;
    ASSERT_EQ(morva::Scheme::copy(source, &copy), MV_ERR_OK);
    // Takes ownership at once, so the copy is released even if a later check leaves the test.
    Descriptor owned(copy);
    // Overwrite the source before releasing it: nothing of the copy may
    // change.
    std::memset(const_cast<void *>(source->messages->defaults), 0x5A, source->messages->size);
    // The source must be gone before the check, so that a pointer still leading into it reads
    // overwritten or freed memory and not the expected values.
    morva::Scheme::release(source);
    expectEveryTypeDescriptor(*copy);
}

TEST(SchemeCopy, AnIndexFieldWithoutItsFieldFails)
{
    PlatformScheme scheme(kEveryType);
    Descriptor source = build(scheme);
    ASSERT_NE(source, nullptr);
    // A field outside the message's list. The copy has no counterpart for it, so the index field
    // cannot be given a pointer of its own.
    mv_field_desc_t stranger{};
    stranger.name = "stranger";
    mv_indexfield_desc_t *indexField = source->messages->indices->fields;
    const mv_field_desc_t *original = indexField->field;
    indexField->field = &stranger;
    mv_scheme_desc_t *copy = reinterpret_cast<mv_scheme_desc_t *>(0x1);
    EXPECT_EQ(morva::Scheme::copy(source.get(), &copy), MV_ERR_INTERNAL);
    // A failed copy leaves the caller's pointer as it was.
    EXPECT_EQ(copy, reinterpret_cast<mv_scheme_desc_t *>(0x1));
    // Puts the real field back before the source is used again and released, since the stranger
    // lives only on this stack frame.
    indexField->field = original;

    EXPECT_EQ(morva::Scheme::copy(nullptr, &copy), MV_ERR_INVALIDARGUMENT);
    EXPECT_EQ(morva::Scheme::copy(source.get(), nullptr), MV_ERR_INVALIDARGUMENT);
}

TEST(SchemeMake, ASchemeWithoutTables)
{
    std::string path = std::filesystem::temp_directory_path() / ("scheme_builder_empty_" + std::to_string(::getpid()));
    std::ofstream(path) << "[dbscheme:EMPTY]\n";
    PlatformScheme scheme(path, "EMPTY");
    // The constructor above has already read the file, so it can go before the checks, and a
    // failing ASSERT leaves nothing behind.
    std::filesystem::remove(path);
    ASSERT_EQ(scheme.result(), W6ERR_OK) << "the platform keeps a scheme without tables";
    Descriptor desc = build(scheme);
    ASSERT_NE(desc, nullptr);
    // No tables is a valid scheme: the message list is empty, and the base feature is set even so.
    EXPECT_EQ(desc->num_messages, 0u);
    EXPECT_EQ(desc->messages, nullptr);
    EXPECT_EQ(desc->features, MV_FEATURE_BASE);
}

} // namespace
