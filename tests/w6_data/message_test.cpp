// Platform messages: named fields of four kinds and the body.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "msg/message.h"
#include "w6sys.h"

namespace {

// Exercises platform messages on two levels: through the C functions that take a handle, and
// directly on w6::Message, the object behind the handle. The fixture gives each of its tests a
// fresh message and frees it afterwards, so no field or body carries over. The model tests build
// the object on the stack and look at what the C functions hide: field order, checks on raw bytes,
// values set from their own storage, and who releases an adopted body. Body pointers refer to
// storage inside the message, so they are fetched again after the body is set.
class MessageTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so the tests use msg without
    // checking it; TearDown still runs.
    void SetUp() override { ASSERT_EQ(W6MsgCreateMessage(&msg), W6ERR_OK); }
    void TearDown() override { EXPECT_EQ(W6MsgFreeMessage(msg), W6ERR_OK); }

    W6HMSG msg = nullptr;
};

TEST_F(MessageTest, IntegerFieldsReadAsEitherSignedness)
{
    ASSERT_EQ(W6MsgSetFieldINT32(msg, "W6_Type", -2), W6ERR_OK);
    // 4000000000 is above 2147483647, the largest int32_t, so its top bit is set.
    ASSERT_EQ(W6MsgSetFieldUINT32(msg, "count", 4000000000u), W6ERR_OK);
    int32_t i = 0;
    uint32_t u = 0;
    EXPECT_EQ(W6MsgCopyFieldINT32(msg, "W6_Type", &i), W6ERR_OK);
    EXPECT_EQ(i, -2);
    // Reading the signed field as unsigned keeps the four bytes as they are: -2 becomes 2^32 - 2,
    // which is 0xFFFFFFFE.
    EXPECT_EQ(W6MsgCopyFieldUINT32(msg, "W6_Type", &u), W6ERR_OK);
    EXPECT_EQ(u, 0xFFFFFFFEu);
    EXPECT_EQ(W6MsgCopyFieldUINT32(msg, "count", &u), W6ERR_OK);
    EXPECT_EQ(u, 4000000000u);

    const void *bytes = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(W6MsgGetBinaryField(msg, "count", &bytes, &size), W6ERR_OK);
    EXPECT_EQ(size, 4u);
    // 4000000000 is 0xEE6B2800, so the lowest byte comes first as 00 28 6B EE. memcmp is needed
    // because a string comparison would stop at the leading zero.
    EXPECT_EQ(std::memcmp(bytes, "\x00\x28\x6B\xEE", 4), 0) << "little-endian bytes";
}

TEST_F(MessageTest, TextAndBinaryFields)
{
    ASSERT_EQ(W6MsgSetFieldStr(msg, "W6_Redirect_Address", "snap.A"), W6ERR_OK);
    const uint8_t raw[] = {0, 1, 2};
    ASSERT_EQ(W6MsgSetBinaryField(msg, "blob", raw, sizeof raw), W6ERR_OK);
    // A null pointer is accepted with size 0; the same pointer with size 3 is refused in
    // NullArgumentsAreRefused.
    ASSERT_EQ(W6MsgSetBinaryField(msg, "empty", nullptr, 0), W6ERR_OK);

    const void *bytes = nullptr;
    uint32_t size = 0;
    // The binary getter also reads text fields: "snap.A" gives 6 characters plus the zero, 7
    // bytes.
    ASSERT_EQ(W6MsgGetBinaryField(msg, "W6_Redirect_Address", &bytes, &size), W6ERR_OK);
    EXPECT_EQ(size, 7u) << "text bytes end with their zero";
    EXPECT_STREQ(static_cast<const char *>(bytes), "snap.A");
    // The size pointer is optional here, while a null data pointer is refused.
    ASSERT_EQ(W6MsgGetBinaryField(msg, "blob", &bytes, nullptr), W6ERR_OK);
    EXPECT_EQ(std::memcmp(bytes, raw, sizeof raw), 0);
    ASSERT_EQ(W6MsgGetBinaryField(msg, "empty", &bytes, &size), W6ERR_OK);
    EXPECT_EQ(size, 0u);

    uint32_t u = 0;
    // The integer readers accept both integer kinds but never convert bytes or text into a number.
    EXPECT_EQ(W6MsgCopyFieldUINT32(msg, "blob", &u), W6ERR_MSG_FIELD_TYPE);
    EXPECT_EQ(W6MsgCopyFieldUINT32(msg, "W6_Redirect_Address", &u), W6ERR_MSG_FIELD_TYPE);
}

TEST_F(MessageTest, SettingReplacesWhateverTypeAndNamesAreCaseSensitive)
{
    ASSERT_EQ(W6MsgSetFieldStr(msg, "W6_Type", "text"), W6ERR_OK);
    // Replaces the text in place with another kind; it must not add a second field of the same
    // name.
    ASSERT_EQ(W6MsgSetFieldINT32(msg, "W6_Type", 5), W6ERR_OK);
    int32_t value = 0;
    EXPECT_EQ(W6MsgCopyFieldINT32(msg, "W6_Type", &value), W6ERR_OK);
    EXPECT_EQ(value, 5);
    EXPECT_EQ(W6MsgCopyFieldINT32(msg, "w6_type", &value), W6ERR_MSG_NO_FIELD);
    const void *bytes;
    EXPECT_EQ(W6MsgGetBinaryField(msg, "missing", &bytes, nullptr), W6ERR_MSG_NO_FIELD);
    // The cast reaches the field list behind the handle. Two sets of one name leave one field, and
    // the two failed lookups added none.
    EXPECT_EQ(static_cast<w6::Message *>(msg)->fields().size(), 1u);
}

TEST_F(MessageTest, BodySetGetAndCopy)
{
    // Four bytes holding 15, lowest byte first, then four letters. The size 8 passed below leaves
    // out the terminator of the literal.
    const char body[] = "\x0F\x00\x00\x00rest";
    ASSERT_EQ(W6MsgSetBody(msg, body, 8), W6ERR_OK);
    const void *data = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(W6MsgGetBody(msg, &data, &size), W6ERR_OK);
    EXPECT_EQ(size, 8u);
    EXPECT_NE(data, static_cast<const void *>(body)) << "the body is a copy";

    uint32_t code = 0;
    // On entry the length is the number of bytes wanted. 4 of the 8 are copied, 0F 00 00 00, which
    // code reads as 15.
    uint32_t length = 4;
    ASSERT_EQ(W6MsgCopyBody(msg, &code, &length), W6ERR_OK);
    EXPECT_EQ(code, 15u);

    uint8_t big[16];
    std::memset(big, 0xEE, sizeof big);
    length = sizeof big;
    // Asking for 16 bytes of an 8-byte body gives no partial copy: the length becomes 8 and the
    // buffer keeps its 0xEE filling.
    EXPECT_EQ(W6MsgCopyBody(msg, big, &length), W6ERR_COMMON_REAL_SIZE_RETURNED);
    EXPECT_EQ(length, 8u);
    EXPECT_EQ(big[0], 0xEE) << "a short body copies nothing";
    // Length 0 works as a size query, and the buffer may then be null.
    length = 0;
    EXPECT_EQ(W6MsgCopyBody(msg, nullptr, &length), W6ERR_COMMON_REAL_SIZE_RETURNED);
    EXPECT_EQ(length, 8u);

    // Setting the body from its own bytes must not read freed memory.
    ASSERT_EQ(W6MsgGetBody(msg, &data, &size), W6ERR_OK);
    // The source lies inside the body being replaced, so the setter must secure these 4 bytes
    // before it gives up the old storage.
    ASSERT_EQ(W6MsgSetBody(msg, static_cast<const char *>(data) + 4, 4), W6ERR_OK);
    ASSERT_EQ(W6MsgGetBody(msg, &data, &size), W6ERR_OK);
    EXPECT_EQ(std::string(static_cast<const char *>(data), size), "rest");
}

TEST_F(MessageTest, NullArgumentsAreRefused)
{
    // Left without values because only their addresses are passed, and every call below is
    // refused.
    const void *data;
    uint32_t size, u;
    int32_t i;
    EXPECT_EQ(W6MsgCreateMessage(nullptr), W6ERR_INVALID_ARGUMENT);
    EXPECT_EQ(W6MsgFreeMessage(nullptr), W6ERR_INVALID_ARGUMENT);
    EXPECT_EQ(W6MsgSetBody(nullptr, "x", 1), W6ERR_INVALID_ARGUMENT);
    EXPECT_EQ(W6MsgSetBody(msg, nullptr, 1), W6ERR_INVALID_ARGUMENT);
    EXPECT_EQ(W6MsgGetBody(msg, nullptr, &size), W6ERR_INVALID_ARGUMENT);
    EXPECT_EQ(W6MsgCopyBody(msg, &u, nullptr), W6ERR_INVALID_ARGUMENT);
    EXPECT_EQ(W6MsgSetFieldStr(msg, nullptr, "x"), W6ERR_INVALID_ARGUMENT);
    // An empty name is refused just like a null one.
    EXPECT_EQ(W6MsgSetFieldStr(msg, "", "x"), W6ERR_INVALID_ARGUMENT);
    EXPECT_EQ(W6MsgSetFieldStr(msg, "a", nullptr), W6ERR_INVALID_ARGUMENT);
    EXPECT_EQ(W6MsgSetFieldUINT32(nullptr, "a", 1), W6ERR_INVALID_ARGUMENT);
    EXPECT_EQ(W6MsgSetFieldINT32(msg, nullptr, 1), W6ERR_INVALID_ARGUMENT);
    EXPECT_EQ(W6MsgSetBinaryField(msg, "a", nullptr, 3), W6ERR_INVALID_ARGUMENT);
    // No field "a" exists in msg, so this code also shows that arguments are checked before the
    // lookup, which would give W6ERR_MSG_NO_FIELD.
    EXPECT_EQ(W6MsgCopyFieldUINT32(msg, "a", nullptr), W6ERR_INVALID_ARGUMENT);
    EXPECT_EQ(W6MsgCopyFieldINT32(nullptr, "a", &i), W6ERR_INVALID_ARGUMENT);
    EXPECT_EQ(W6MsgGetBinaryField(msg, "a", nullptr, &size), W6ERR_INVALID_ARGUMENT);
    EXPECT_EQ(W6MsgGetBinaryField(nullptr, "a", &data, &size), W6ERR_INVALID_ARGUMENT);
}

// The C++ side that maps messages to and from the network.
TEST(MessageModelTest, FieldsKeepTheirOrderAndRawBytesAreChecked)
{
    w6::Message message;
    message.setText("W6_Category", "W6_System");
    message.setInt32("W6_Type", 0);
    // The explicit length 8 keeps the zero inside the view, and setText stops at it, storing
    // "cut". The name exists already, so the field keeps index 0 ahead of "W6_Type".
    message.setText("W6_Category", std::string_view("cut\0here", 8));
    ASSERT_EQ(message.fields().size(), 2u);
    EXPECT_EQ(message.fields()[0].name, "W6_Category");
    EXPECT_EQ(message.fields()[0].text(), "cut");

    using Kind = w6::Message::FieldKind;
    // Raw bytes must fit their kind: UInt32 needs exactly four, lowest first, so 1, 0, 0, 0 reads
    // as 1 and three bytes are refused.
    EXPECT_TRUE(message.setRaw("n", Kind::UInt32, {1, 0, 0, 0}));
    EXPECT_EQ(message.field("n")->bits(), 1u);
    EXPECT_FALSE(message.setRaw("n", Kind::UInt32, {1, 0, 0}));
    EXPECT_FALSE(message.setRaw("t", Kind::Text, {'a', 'b'})) << "no terminator";
    EXPECT_FALSE(message.setRaw("t", Kind::Text, {'a', 0, 'b', 0})) << "zero inside";
    EXPECT_TRUE(message.setRaw("t", Kind::Text, {'a', 0}));
    EXPECT_EQ(message.field("t")->text(), "a");
    // The result tells whether a field was there, so the second removal returns false.
    EXPECT_TRUE(message.removeField("t"));
    EXPECT_EQ(message.field("t"), nullptr);
    EXPECT_FALSE(message.removeField("t"));
}

// Setters reuse a field's storage: a value taken from the field itself, or
// from the body itself, must still arrive whole.
TEST(MessageModelTest, ValuesSetFromTheirOwnStorage)
{
    w6::Message message;
    message.setText("to", "w6.svc.orders");
    message.setText("to", message.field("to")->text());
    EXPECT_EQ(message.field("to")->text(), "w6.svc.orders");
    // The new value starts three characters into the old one, after "w6.", so source and target
    // share storage.
    message.setText("to", message.field("to")->text().substr(3));
    EXPECT_EQ(message.field("to")->text(), "svc.orders");

    // Four different bytes, so a swapped byte or a leftover of the old text would show.
    message.setUInt32("to", 0xA1B2C3D4u);
    EXPECT_EQ(message.field("to")->bits(), 0xA1B2C3D4u);
    EXPECT_EQ(message.field("to")->kind, w6::Message::FieldKind::UInt32);
    message.setText("to", "x");
    EXPECT_EQ(message.field("to")->text(), "x") << "an integer field that becomes a text";

    message.setBody("abcdef", 6);
    // Takes 3 bytes from offset 2 of the current body "abcdef", which gives "cde".
    message.setBody(message.bodyData() + 2, 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(message.bodyData()), message.bodySize()), "cde");
    // 18 characters are more than any earlier body here, so this covers growth after the shrinking
    // set.
    message.setBody("longer than before", 18);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(message.bodyData()), message.bodySize()),
              "longer than before");
    // Null with size 0 empties the body, and bodyData() then returns null instead of an old
    // address.
    message.setBody(nullptr, 0);
    EXPECT_EQ(message.bodySize(), 0u);
    EXPECT_EQ(message.bodyData(), nullptr);
}

TEST(MessageModelTest, AdoptedBodyIsReleasedWithTheBody)
{
    // Static so that the lambda can reach it without a capture. It is set to 0 separately because
    // a static keeps its value when the test is repeated in one process.
    static int released = 0;
    released = 0;
    auto *outside = new std::vector<uint8_t>{1, 2, 3};
    {
        w6::Message message;
        // The bytes belong to the vector, so the keeper pairs it with the function that deletes it
        // and must live as long as the message uses data().
        message.adoptBody(outside->data(), outside->size(),
                          w6::Message::BodyKeeper(outside, [](void *p) {
                              ++released;
                              delete static_cast<std::vector<uint8_t> *>(p);
                          }));
        EXPECT_EQ(message.bodySize(), 3u);
        EXPECT_EQ(message.bodyData()[2], 3);
        // A std::vector cannot take over a foreign buffer, so the bytes are copied out before the
        // keeper lets the original go.
        std::vector<uint8_t> taken = message.takeBody();
        EXPECT_EQ(taken, (std::vector<uint8_t>{1, 2, 3}));
        EXPECT_EQ(released, 1) << "taking the body lets the outside buffer go";
        EXPECT_EQ(message.bodySize(), 0u);

        message.setBody(std::vector<uint8_t>{9, 8});
        const uint8_t *before = message.bodyData();
        std::vector<uint8_t> moved = message.takeBody();
        EXPECT_EQ(moved.data(), before) << "an owned body moves out without a copy";
    }
    // The message has been destroyed by now and the count is still 1, so the buffer was not
    // deleted a second time.
    EXPECT_EQ(released, 1);
}

} // namespace
