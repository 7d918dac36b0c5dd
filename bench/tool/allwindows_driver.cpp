// Holds Glintor open with every window it has, for scripts/memory_run.sh:
// on the platform Qt is given (offscreen in the script) it connects to the
// router, adds the trades stream, the order-book snapshot stream and the
// order book, opens every table window with its row details pane (the
// order book's window carries the book beside its orders), and every
// stream's statistics window, then runs for the duration.  Once a second it
// prints one line:
//   t=<seconds> rows=<rows held> windows=<top-level windows shown> <table>=<rows>...
// It exits with 1 when the tables never appear or never fill, else 0.  A
// row limit, when given, replaces the logs' default, so a run reaches it
// sooner.
//
//   glintor_allwindows_driver <connection URL> <seconds> [<row limit>]
#include "glintormain/glintorform.h"
#include "glintormain/guilistener.h"
#include "glintormain/objectnode.h"
#include "glintortable/tableform.h"
#include "scripted/scriptedrun.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QTreeWidget>

#include <cstdio>
#include <cstdlib>
#include <functional>

using namespace glintor;

namespace {

void forEachTable(QTreeWidget *tree, const std::function<void(QTreeWidgetItem *, TTableForm *)> &visit)
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *stream = tree->topLevelItem(i);
        for (int j = 0; j < stream->childCount(); ++j)
            if (TTableForm *table = TableOf(stream->child(j)))
                visit(stream->child(j), table);
    }
}

size_t rowsHeld(QTreeWidget *tree)
{
    size_t rows = 0;
    forEachTable(tree, [&](QTreeWidgetItem *, TTableForm *table) { rows += table->Records().Count(); });
    return rows;
}

int windowsShown()
{
    int shown = 0;
    for (const QWidget *window : QApplication::topLevelWidgets())
        shown += window->isVisible() ? 1 : 0;
    return shown;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: glintor_allwindows_driver <connection URL> <seconds> [<row limit>]\n");
        return 2;
    }
    const qint64 durationMs = static_cast<qint64>(std::atof(argv[2]) * 1000);
    TGlintorForm form(ScriptedPrompt({"subsystems=mq,replclient;log=std", argv[1], "w6repl://DEMO_TRADES",
                                      "w6repl://DEMO_ORDBOOK", "w6ordbook://DEMO_ORDLOG;snapshot=DEMO_ORDBOOK"}));
    form.show();
    form.doConnectDisconnect();
    for (int i = 0; i < 3; ++i)
        form.AddStreamBtnClick();

    QTreeWidget *tree = form.ObjectTree();
    auto allTablesBuilt = [&] {
        if (tree->topLevelItemCount() < 3)
            return false;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            if (tree->topLevelItem(i)->childCount() == 0)
                return false;
        return true;
    };
    if (!RunEventsUntil(allTablesBuilt, 60000)) {
        std::fprintf(stderr, "glintor_allwindows_driver: the streams' tables did not appear\n");
        return 1;
    }
    forEachTable(tree, [&](QTreeWidgetItem *node, TTableForm *table) {
        form.ExecuteCommand(TCommand::OpenTable, node);
        table->DetailsItem()->setChecked(true);
        if (argc == 4)
            table->SetRowCap(std::strtoull(argv[3], nullptr, 10));
    });
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (TGuiListener *stream = StreamOf(tree->topLevelItem(i)))
            stream->ShowStatistics();

    QElapsedTimer clock;
    clock.start();
    qint64 nextReport = 0;
    bool filled = false;
    while (clock.elapsed() < durationMs) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        if (clock.elapsed() < nextReport)
            continue;
        nextReport += 1000;
        // The details pane follows the selection: keep the newest row of
        // every table selected, so the pane always has a row to show.
        forEachTable(tree, [](QTreeWidgetItem *, TTableForm *table) {
            if (table->Records().Count() > 0)
                table->GoToRow(static_cast<int>(table->Records().Count()));
        });
        const size_t rows = rowsHeld(tree);
        filled = filled || rows > 0;
        std::printf("t=%lld rows=%zu windows=%d", static_cast<long long>(clock.elapsed() / 1000), rows,
                    windowsShown());
        forEachTable(tree, [](QTreeWidgetItem *node, TTableForm *table) {
            std::printf(" %s=%zu", node->text(0).toStdString().c_str(), table->Records().Count());
        });
        std::printf("\n");
        std::fflush(stdout);
    }
    if (!filled) {
        std::fprintf(stderr, "glintor_allwindows_driver: no row arrived\n");
        return 1;
    }
    return 0;
}
