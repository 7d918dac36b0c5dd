// Mistakes a user makes against a real router: a stream or a service that
// does not exist.  The tool paces its retries and says what is wrong on the
// node and in the log.
#include "livefixture.h"

#include "glintormain/guilistener.h"
#include "glintormain/guipublisher.h"

#include <QStatusBar>

#include <gmock/gmock.h>

#include <algorithm>

using namespace glintor;
using namespace glintor::testing;

namespace {

using MistakesTest = LiveTest;

TEST_F(MistakesTest, MissingStreamBacksOffAndShowsItsError)
{
    QTreeWidgetItem *stream = addStream("w6repl://NO_SUCH_STREAM");
    TGuiListener *listener = StreamOf(stream);
    // Retries after 1 s and 3 s: three failures in 3.5 s, where reopening
    // at every tick made a hundred and more.
    runUntil([] { return false; }, 3500);
    EXPECT_GE(listener->Status().Failures(), 2);
    EXPECT_LE(listener->Status().Failures(), 4);
    EXPECT_EQ(listener->Status().Phase(), TObjectPhase::Error);
    EXPECT_THAT(stream->toolTip(0).toStdString(), ::testing::StartsWith("error: "));
    EXPECT_THAT(stream->toolTip(0).toStdString(), ::testing::HasSubstr("retry"));
    const std::string status = form->statusBar()->currentMessage().toStdString();
    EXPECT_THAT(status, ::testing::HasSubstr("w6repl://NO_SUCH_STREAM: error: ")) << "the reason in the status bar";
    EXPECT_LE(form->LogList()->count(), 10) << "each repeated line shows once, with a count";
    const std::vector<std::string> lines = log();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string &line) {
        return line.find("ended in error; next try in") != std::string::npos;
    }));
}

TEST_F(MistakesTest, UnknownServiceShowsItsErrorInWords)
{
    QTreeWidgetItem *service = addService("w6mq://no_such_service");
    ASSERT_TRUE(runUntil([&] { return ServiceOf(service)->Status().Phase() == TObjectPhase::Error; }));
    EXPECT_THAT(service->toolTip(0).toStdString(), ::testing::HasSubstr("no scheme"));
    EXPECT_THAT(log(), ::testing::Contains(::testing::HasSubstr("has no scheme: the router knows no such service")));
    EXPECT_THAT(log(), ::testing::Not(::testing::Contains(::testing::HasSubstr("getting scheme: FAILED"))))
        << "the reply listener is not opened on a publisher without a scheme";
}

TEST_F(MistakesTest, GoodStreamGoesFromSnapshotToOnline)
{
    QTreeWidgetItem *stream = addStream("w6repl://DEMO_TRADES");
    TGuiListener *listener = StreamOf(stream);
    ASSERT_TRUE(runUntil([&] { return listener->Status().Phase() == TObjectPhase::Online; }));
    EXPECT_GT(listener->Status().SnapshotRecords(), 0u) << "the snapshot's records were counted";
    EXPECT_EQ(listener->Status().Failures(), 0);
    runUntil([] { return false; }, 50);
    EXPECT_EQ(stream->toolTip(0), "online");
}

} // namespace
