// mv_scheme_new and mv_scheme_destroy through the public header.
#include <gtest/gtest.h>

#include <string>

#include "morva.h"
#include "testing.h"

namespace {

// A scheme URL carries the kind of source, the file path and the scheme name, separated by "|".
const std::string kEveryType = std::string("|FILE|") + SCHEME_DATA_DIR + "/every_type.scheme|EVERY";

// The environment, open for one test.
class SchemeApiWithEnvironment : public ::testing::Test {
protected:
    // ASSERT in SetUp keeps the test body from running when the environment does not open.
    void SetUp() override { ASSERT_EQ(mv_env_open("log=std"), MV_ERR_OK); }
    void TearDown() override { mv_env_close(); }
};

// Uses plain TEST instead of the fixture, so no environment is open here.
TEST(SchemeApi, NeedsAnSchemeApiWithEnvironment)
{
    mv_scheme_desc_t *desc = nullptr;
    EXPECT_EQ(mv_scheme_new(kEveryType.c_str(), &desc), MV_ERR_INCORRECTSTATE);
    EXPECT_EQ(desc, nullptr);
    mv_scheme_desc_t root{};
    // The root lives on the stack, so the state check must refuse the call before anything is
    // released.
    EXPECT_EQ(mv_scheme_destroy(&root), MV_ERR_INCORRECTSTATE);
}

TEST_F(SchemeApiWithEnvironment, BuildsADescriptorTheClientOwns)
{
    mv_scheme_desc_t *desc = nullptr;
    ASSERT_EQ(mv_scheme_new(kEveryType.c_str(), &desc), MV_ERR_OK);
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(desc->num_messages, 2u);
    EXPECT_STREQ(desc->messages->name, "every");
    EXPECT_EQ(desc->messages->num_fields, 16u);
    EXPECT_EQ(mv_scheme_destroy(desc), MV_ERR_OK);
    // The descriptor does not keep the platform scheme: creations and releases balance.
    EXPECT_EQ(w6test_calls("W6SchemeFreeScheme"), w6test_calls("W6SchemeCreateSchemeFromUrl"));
}

TEST_F(SchemeApiWithEnvironment, FailuresAndTheirCodes)
{
    struct FailureCase {
        const char *what;
        std::string url;
        const char *failing; // platform function made to fail, or null
        uint32_t result;
    };
    const FailureCase cases[] = {
        {"missing file", "|FILE|/nonexistent/x.scheme|EVERY", nullptr, MV_ERR_INVALIDARGUMENT},
        {"unknown scheme name", std::string("|FILE|") + SCHEME_DATA_DIR + "/every_type.scheme|OTHER", nullptr,
         MV_ERR_INVALIDARGUMENT},
        {"not a scheme URL", "every_type.scheme", nullptr, MV_ERR_INVALIDARGUMENT},
        {"the platform cannot make the scheme", kEveryType, "W6SchemeCreateSchemeFromUrl", MV_ERR_INVALIDARGUMENT},
        {"the descriptor cannot be built", kEveryType, "W6SchemeGetIndexName", MV_ERR_INTERNAL},
        {"a table cannot be read", kEveryType, "W6SchemeGetTableByIndex", MV_ERR_INTERNAL},
    };
    for (const auto &c : cases) {
        // Clears the call counts and any planned failure, so the counts below belong to this case
        // alone.
        w6test_reset();
        if (c.failing)
            w6test_fail(c.failing, W6ERR_INTERNAL, 1);
        mv_scheme_desc_t *desc = nullptr;
        EXPECT_EQ(mv_scheme_new(c.url.c_str(), &desc), c.result) << c.what;
        EXPECT_EQ(desc, nullptr) << c.what;
        // The platform scheme is released whatever happened to the build.
        uint32_t made = w6test_calls("W6SchemeCreateSchemeFromUrl");
        uint32_t freed = w6test_calls("W6SchemeFreeScheme");
        // MV_ERR_INTERNAL means that the platform scheme was made and a later step failed, so it
        // must be freed once for each creation. The other cases fail before a scheme exists and
        // must free nothing, even when the creating function was called.
        EXPECT_EQ(freed, c.result == MV_ERR_INTERNAL ? made : 0u) << c.what;
    }
    // The null checks below run with no planned failure left over.
    w6test_reset();

    mv_scheme_desc_t *desc = nullptr;
    EXPECT_EQ(mv_scheme_new(nullptr, &desc), MV_ERR_INVALIDARGUMENT);
    EXPECT_EQ(mv_scheme_new(kEveryType.c_str(), nullptr), MV_ERR_INVALIDARGUMENT);
    // Destroying null succeeds, so a client may pass on a pointer that was never filled.
    EXPECT_EQ(mv_scheme_destroy(nullptr), MV_ERR_OK);
}

} // namespace
