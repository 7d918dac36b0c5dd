// Drives Glintor under load for scripts/load_test.sh: on the platform Qt is
// given (offscreen in the script) it connects to the router, adds the
// trades stream, the order-book snapshot stream and the order book, opens
// the window of every table they have, and keeps the main window running
// for the duration.  Once a second it prints one line:
//   t=<seconds> rows=<rows held> rowbytes=<bytes of row blocks> rev=<revision>
// where rev is the revision of the newest deal shown (the trades stream's
// deals arrive in replID order, so it is the table's last row).  It exits
// with 1 when the tables never fill, else 0 after the duration.
//
//   glintor_load_driver <connection URL> <seconds>
#include "glintormain/glintorform.h"
#include "glintormain/objectnode.h"
#include "glintortable/tableform.h"
#include "scripted/scriptedrun.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTreeWidget>

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace glintor;

namespace {

TTableForm *tableNamed(QTreeWidgetItem *node, const std::string &name)
{
    for (int i = 0; node && i < node->childCount(); ++i)
        if (TTableForm *table = TableOf(node->child(i)); table && table->TableName() == name)
            return table;
    return nullptr;
}

struct Held {
    size_t rows = 0;
    size_t bytes = 0;
};

Held held(QTreeWidget *tree)
{
    Held total;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *node = tree->topLevelItem(i);
        for (int j = 0; j < node->childCount(); ++j) {
            if (TTableForm *table = TableOf(node->child(j))) {
                total.rows += table->Records().Count();
                total.bytes += table->Records().Count() * (table->Records().DataSize() + table->Records().FieldCount());
            }
        }
    }
    return total;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: glintor_load_driver <connection URL> <seconds>\n");
        return 2;
    }
    const qint64 durationMs = static_cast<qint64>(std::atof(argv[2]) * 1000);
    TGlintorForm form(ScriptedPrompt({"subsystems=mq,replclient;log=std", argv[1], "w6repl://DEMO_TRADES",
                                      "w6repl://DEMO_ORDBOOK", "w6ordbook://DEMO_ORDLOG;snapshot=DEMO_ORDBOOK"}));
    form.show();
    form.doConnectDisconnect();
    form.AddStreamBtnClick();
    form.AddStreamBtnClick();
    form.AddStreamBtnClick();

    QTreeWidget *tree = form.ObjectTree();
    QTreeWidgetItem *trades = tree->topLevelItem(0);
    auto allTablesBuilt = [&] {
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            if (tree->topLevelItem(i)->childCount() == 0)
                return false;
        return tableNamed(trades, "deals") != nullptr;
    };
    if (!RunEventsUntil(allTablesBuilt, 60000)) {
        std::fprintf(stderr, "glintor_load_driver: the streams' tables did not appear\n");
        return 1;
    }
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *node = tree->topLevelItem(i);
        for (int j = 0; j < node->childCount(); ++j)
            if (TableOf(node->child(j)))
                form.ExecuteCommand(TCommand::OpenTable, node->child(j));
    }

    QElapsedTimer clock;
    clock.start();
    qint64 nextReport = 0;
    bool filled = false;
    while (clock.elapsed() < durationMs) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        if (clock.elapsed() < nextReport)
            continue;
        nextReport += 1000;
        TTableForm *deals = tableNamed(trades, "deals");
        long long rev = 0;
        if (deals && deals->Records().Count() > 0)
            rev = std::atoll(deals->Records().GetCellText(deals->Records().Count() - 1, 1).c_str());
        const Held now = held(tree);
        filled = filled || now.rows > 0;
        std::printf("t=%lld rows=%zu rowbytes=%zu rev=%lld\n", static_cast<long long>(clock.elapsed() / 1000), now.rows,
                    now.bytes, rev);
        std::fflush(stdout);
    }
    if (!filled) {
        std::fprintf(stderr, "glintor_load_driver: no row arrived\n");
        return 1;
    }
    return 0;
}
