// W6ErrGetDescrStr: a text of its own for every platform code.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "w6repl.h"
#include "w6sys.h"

namespace {

// Every code the two platform headers define, read from the headers so that a
// code added later without a text fails here.
std::set<uint32_t> declaredCodes()
{
    std::set<uint32_t> codes;
    for (const char *header : {W6_PLATFORM_DIR "/w6sys.h", W6_PLATFORM_DIR "/w6repl.h"}) {
        std::ifstream in(header);
        std::string directive, name, value;
        for (std::string line; std::getline(in, line);) {
            std::istringstream words(line);
            if (words >> directive >> name >> value && directive == "#define" && name.rfind("W6ERR_", 0) == 0)
                codes.insert(static_cast<uint32_t>(std::stoul(value, nullptr, 16)));
        }
    }
    return codes;
}

TEST(PlatformErrorText, EveryCodeHasItsOwnText)
{
    std::set<uint32_t> codes = declaredCodes();
    ASSERT_GT(codes.size(), 40u);
    const std::string generic = W6ErrGetDescrStr(0xFFFFFFFFu);
    std::set<std::string> texts;
    for (uint32_t code : codes) {
        const char *text = W6ErrGetDescrStr(code);
        ASSERT_NE(text, nullptr);
        EXPECT_NE(text, generic) << std::hex << code;
        texts.insert(text);
    }
    EXPECT_EQ(texts.size(), codes.size());
}

TEST(PlatformErrorText, UnknownCodesShareOneStaticText)
{
    const char *text = W6ErrGetDescrStr(0x7777u);
    EXPECT_EQ(text, W6ErrGetDescrStr(0x20000u));
    EXPECT_STREQ(text, "W6: unknown error code");
}

} // namespace
