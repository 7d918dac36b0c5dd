// A fixture for window tests against a real router: a nats-server of its
// own per test and the demo feed on it, a main window connected to it.
#pragma once

#include "guitest.h"
#include "run_until.h"

#include "support/feed_process.h"
#include "support/nats_server.h"

#include "glintormain/glintorform.h"
#include "glintormain/objectnode.h"
#include "glintortable/tableform.h"

#include <QListWidget>
#include <QTest>
#include <QTreeWidget>

#include <memory>
#include <string>
#include <vector>

namespace glintor::testing {

// Each test gets its own server, feed and connected window, so nothing carries over from one test
// to the next. Members are destroyed in reverse order of declaration: the form goes first, while
// the prompt it was built with and the server it talks to still exist. Keep the form last when
// adding members.
class LiveTest : public ::testing::Test {
protected:
    // The steps depend on each other: the feed is started with the server's url, the connect
    // address is built from the server's port, and the form connects only after the feed serves. A
    // failed ASSERT here ends the set-up, and the test body is then not run.
    void SetUp() override
    {
        app();
        ASSERT_TRUE(server.start()) << server.logText();
        ASSERT_TRUE(feed.start(W6FEED_PATH, server.url(), {"--quiet", "--rate", "50"}));
        ASSERT_TRUE(feed.waitServing()) << feed.logText();
        connectUrl = "w6tcp://127.0.0.1:" + std::to_string(server.port()) + ";app_name=glintor_live";
        prompt.answers = {Answer("subsystems=mq,replclient;log=std"), Answer(connectUrl)};
        form = std::make_unique<TGlintorForm>(prompt.Prompt());
        form->doConnectDisconnect();
        ASSERT_NE(form->Connection(), nullptr);
    }

    // Lets the timer run until `done` holds (at most `ms`).
    template <typename Condition>
    bool runUntil(Condition done, int ms = 30000)
    {
        return glintor::testing::RunUntil(done, ms);
    }

    // The answer has to be queued before the click, because the click is what asks for the
    // address. The new node is taken to be the last top-level one.
    QTreeWidgetItem *addStream(const std::string &url)
    {
        prompt.answers.push_back(Answer(url));
        form->AddStreamBtnClick();
        return form->ObjectTree()->topLevelItem(form->ObjectTree()->topLevelItemCount() - 1);
    }

    QTreeWidgetItem *addService(const std::string &url)
    {
        prompt.answers.push_back(Answer(url));
        form->AddSvcBtnClick();
        return form->ObjectTree()->topLevelItem(form->ObjectTree()->topLevelItemCount() - 1);
    }

    // Looks only at direct children and returns the first match. A null node, or a table that has
    // not appeared yet, gives null, so the call can be polled.
    static TTableForm *table(QTreeWidgetItem *node, const QString &name)
    {
        for (int i = 0; node && i < node->childCount(); ++i)
            if (TTableForm *t = TableOf(node->child(i)); t && QString::fromStdString(t->TableName()) == name)
                return t;
        return nullptr;
    }

    // Drops the 13 characters of time and blank before each text, so lines can be compared across
    // runs.
    std::vector<std::string> log() const
    {
        std::vector<std::string> lines;
        for (int i = 0; i < form->LogList()->count(); ++i)
            lines.push_back(form->LogList()->item(i)->text().toStdString().substr(13));
        return lines;
    }

    WorkFolder folder;
    morva::test::NatsServer server;
    morva::test::FeedProcess feed;
    std::string connectUrl;
    ScriptedPrompt prompt;
    std::unique_ptr<TGlintorForm> form;
};

} // namespace glintor::testing
