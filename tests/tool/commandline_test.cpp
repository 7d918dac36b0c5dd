// The program's command line: --help and --version print and exit before
// any window exists, so they work without a display.
#include "support/child_process.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(GlintorCommandLine, HelpAndVersionPrintAndExit)
{
    // No display and no platform: a window could not open.
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    struct Case {
        const char *option;
        bool succeeds;
        const char *printed;
    } cases[] = {
        {"--version", true, "Glintor " GLINTOR_VERSION},
        {"--help", true, "--version"},
        {"-h", true, "Displays help"},
        {"--no-such-option", false, "Unknown option 'no-such-option'"},
    };
    for (const Case &c : cases) {
        morva::test::ChildProcess glintor;
        ASSERT_TRUE(glintor.start(GLINTOR_PATH, {c.option})) << c.option;
        EXPECT_EQ(glintor.wait(), c.succeeds) << c.option << ": " << glintor.logText();
        EXPECT_THAT(glintor.logText(), ::testing::HasSubstr(c.printed)) << c.option;
    }
}

} // namespace
