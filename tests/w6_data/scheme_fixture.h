// Scheme texts written to temporary files and loaded through the URL form.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "w6sys.h"

namespace w6test {

// The scheme of the platform's design page: two tables, defaults, indexes
// with marks, custom fields.
inline constexpr const char *kTradesScheme = R"([dbscheme:DEMO_TRADES]
table=orders
table=deals

[table:DEMO_TRADES:orders]
field=replID,i8
field=replRev,i8
field=replAct,i8
field=isin,c25
field=price,d16.5,0
field=moment,t
index=IDX_ID,UNIQUE,replID
index=IDX_ISIN,isin,moment,desc
msgid=100
LocalTimeField=moment

[table:DEMO_TRADES:deals]
field=replID,i8
field=qty,i4,-5
field=side,a
index=IDX_ID,UNIQUE,replID
)";

// Writes `text` to a file of its own in the test's temporary folder.
inline std::string writeSchemeFile(const std::string &text)
{
    static int serial = 0;
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string file = std::string("w6data_") + info->test_suite_name() + "_" + info->name() + "_" +
                       std::to_string(++serial) + ".ini";
    for (char &c : file)
        if (c == '/')
            c = '_';
    std::string path = ::testing::TempDir() + file;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Loads scheme `name` of `text` through "|FILE|<path>|<name>".
inline uint32_t loadScheme(const std::string &text, const std::string &name, W6HSCHEME *scheme)
{
    std::string url = "|FILE|" + writeSchemeFile(text) + "|" + name;
    return W6SchemeCreateSchemeFromUrl(scheme, url.c_str(), nullptr, 5000, 0);
}

// Owns a scheme handle for the length of a test.
struct SchemeHandle {
    W6HSCHEME handle = nullptr;
    ~SchemeHandle()
    {
        if (handle)
            W6SchemeFreeScheme(handle);
    }
};

} // namespace w6test
