// The tool's password handling of parameter strings: masked for the screen,
// dropped for the history files, everything else kept byte for byte.
#include "params/passwordparams.h"

#include <gtest/gtest.h>

namespace {

// One input with both expected results: masked is what MaskPassword must give, without is what
// WithoutPassword must give. The name ends up in the generated test's name, so it must be unique
// and free of spaces and punctuation.
struct PasswordCase {
    const char *name;
    const char *text;
    const char *masked;
    const char *without;
};

class PasswordParamsTest : public ::testing::TestWithParam<PasswordCase> {};

TEST_P(PasswordParamsTest, MasksForShowingAndDropsForStoring)
{
    // Both checks are non-fatal, so a wrong mask still lets the dropping of the same text be
    // checked.
    EXPECT_EQ(glintor::MaskPassword(GetParam().text), GetParam().masked);
    EXPECT_EQ(glintor::WithoutPassword(GetParam().text), GetParam().without);
}

// The mask is five asterisks for a long, short or empty value, so it does not show the length. A
// semicolon inside quotes does not end an item: "a;b" is masked whole. Dropping an item takes one
// separator with it, leaving no doubled or trailing semicolon.
INSTANTIATE_TEST_SUITE_P(
    Texts, PasswordParamsTest,
    ::testing::Values(
        PasswordCase{"Last", "w6tcp://h:1;app_name=a;local_pass=s3", "w6tcp://h:1;app_name=a;local_pass=*****",
                     "w6tcp://h:1;app_name=a"},
        PasswordCase{"First", "w6tcp://h:1;local_pass=s3;app_name=a", "w6tcp://h:1;local_pass=*****;app_name=a",
                     "w6tcp://h:1;app_name=a"},
        PasswordCase{"Only", "w6tcp://h:1;local_pass=s3", "w6tcp://h:1;local_pass=*****", "w6tcp://h:1"},
        PasswordCase{"Quoted", "w6tcp://h:1;local_pass=\"a;b\";x=1", "w6tcp://h:1;local_pass=*****;x=1",
                     "w6tcp://h:1;x=1"},
        PasswordCase{"Twice", "w6tcp://h:1;local_pass=a;local_pass=b", "w6tcp://h:1;local_pass=*****;local_pass=*****",
                     "w6tcp://h:1"},
        PasswordCase{"Empty", "w6tcp://h:1;local_pass=;x=1", "w6tcp://h:1;local_pass=*****;x=1", "w6tcp://h:1;x=1"},
        // Names are case-sensitive in the library: this is no password.
        PasswordCase{"OtherCase", "w6tcp://h:1;LOCAL_PASS=s3", "w6tcp://h:1;LOCAL_PASS=s3", "w6tcp://h:1;LOCAL_PASS=s3"},
        PasswordCase{"InsideAValue", "w6tcp://h:1;x=\";local_pass=s3\"", "w6tcp://h:1;x=\";local_pass=s3\"",
                     "w6tcp://h:1;x=\";local_pass=s3\""},
        PasswordCase{"NoUrlFirstItem", "local_pass=s3;a=1", "local_pass=*****;a=1", "a=1"},
        PasswordCase{"NoItems", "w6repl://DEMO_TRADES", "w6repl://DEMO_TRADES", "w6repl://DEMO_TRADES"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
