// Makes the screenshots of Glintor on the demo router for the documents:
// the start dialog of a first start, then drives the main window as a user
// would (environment, connect, add the
// trades stream, the order book, the order service and a stream that does
// not exist), waits for live rows, and saves the main window, a table
// window (also with its row detail pane, and filtered and sorted), the
// order book beside its order list, a stream's statistics and the send
// window (with a price that does not fit its field) as PNG files.
//
//   glintor_screenshots <router URL> <output folder>
#include "bookview/bookpane.h"
#include "glintormain/glintorform.h"
#include "glintormain/guilistener.h"
#include "glintormain/objectnode.h"
#include "glintortable/filterbar.h"
#include "glintortable/tableform.h"
#include "glintorsendtrsform/floatspinedit.h"
#include "glintorsendtrsform/sendtrsform.h"
#include "scripted/scriptedrun.h"
#include "streamstats/streamstatsform.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QAction>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>

using namespace glintor;

namespace {

bool save(QWidget *widget, const QString &path)
{
    const bool ok = widget->grab().save(path);
    std::fprintf(stderr, "%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
    return ok;
}

TTableForm *tableNamed(QTreeWidgetItem *node, const QString &prefix)
{
    for (int i = 0; node && i < node->childCount(); ++i)
        if (node->child(i)->text(0).startsWith(prefix))
            return TableOf(node->child(i));
    return nullptr;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: glintor_screenshots <router URL w6tcp://...> <output folder>\n");
        return 2;
    }
    const std::string url = argv[1];
    const QString out = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(out);

    // The first start: the start dialog that says what to do next.
    bool ok = true;
    QTimer::singleShot(500, [&] {
        if (QWidget *start = QApplication::activeModalWidget()) {
            ok = save(start, out + QStringLiteral("/glintor-start.png")) && ok;
            qobject_cast<QDialog *>(start)->reject();
        }
    });
    EditParams(EnvironmentRequest());

    TGlintorForm form(ScriptedPrompt({"subsystems=mq,replclient;log=std", url, "w6repl://DEMO_TRADES",
                                      "w6ordbook://DEMO_ORDLOG;snapshot=DEMO_ORDBOOK", "w6mq://demo_orders",
                                      "w6repl://NO_SUCH_STREAM"}));
    form.resize(760, 460);
    form.show();
    form.doConnectDisconnect();
    form.AddStreamBtnClick();
    form.AddStreamBtnClick();
    form.AddSvcBtnClick();
    form.AddStreamBtnClick();

    QTreeWidget *tree = form.ObjectTree();
    QTreeWidgetItem *trades = tree->topLevelItem(0);
    auto orders = [&] { return tableNamed(trades, QStringLiteral("orders")); };
    if (!RunEventsUntil([&] { return orders() && orders()->Records().Count() >= 20; }, 30000)) {
        std::fprintf(stderr, "no live rows arrived from %s\n", url.c_str());
        return 1;
    }
    // A little more traffic, so the log and the counts move.
    RunEventsUntil([] { return false; }, 2000);
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        tree->topLevelItem(i)->setExpanded(true);
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        for (int j = 0; j < tree->topLevelItem(i)->childCount(); ++j)
            tree->topLevelItem(i)->child(j)->setExpanded(false);
    tree->setCurrentItem(trades->child(0));
    QApplication::processEvents();

    ok = save(&form, out + QStringLiteral("/glintor-main.png")) && ok;

    TTableForm *table = orders();
    table->resize(760, 340);
    table->show();
    RunEventsUntil([] { return false; }, 500);
    ok = save(table, out + QStringLiteral("/glintor-table.png")) && ok;

    // The row detail pane: a row's fields and the versions seen since the
    // stream opened, and the cells that changed a moment ago.
    table->resize(760, 520);
    table->DetailsItem()->setChecked(true);
    table->LV()->selectRow(2);
    RunEventsUntil([] { return false; }, 3000);
    ok = save(table, out + QStringLiteral("/glintor-details.png")) && ok;
    table->DetailsItem()->setChecked(false);

    // The same orders filtered, sorted by price from the highest, with the
    // view paused so the picture holds still.
    table->FilterBar()->Edit()->setText(QStringLiteral("side = 1 and price > 100"));
    table->ApplyFilter(table->FilterBar()->Edit()->text());
    table->SortBy(5, TSortOrder::Descending);
    RunEventsUntil([] { return false; }, 1500);
    table->SetPaused(true);
    RunEventsUntil([] { return false; }, 500);
    ok = save(table, out + QStringLiteral("/glintor-table-filter.png")) && ok;
    table->SetPaused(false);
    table->hide();

    // The order book beside the order list of the order-book stream.
    TTableForm *bookOrders = tableNamed(tree->topLevelItem(1), QStringLiteral("orders"));
    TBookPane *book = StreamOf(tree->topLevelItem(1)) ? StreamOf(tree->topLevelItem(1))->BookPane() : nullptr;
    if (bookOrders && book) {
        bookOrders->resize(900, 440);
        bookOrders->show();
        RunEventsUntil([&] { return book->Ladder()->rowCount() > 3; }, 10000);
        RunEventsUntil([] { return false; }, 1000);
        ok = save(bookOrders, out + QStringLiteral("/glintor-book.png")) && ok;
        bookOrders->hide();
    } else {
        std::fprintf(stderr, "the order book did not appear\n");
        ok = false;
    }

    // The trades stream's statistics after a few seconds of traffic.
    StreamOf(trades)->ShowStatistics();
    RunEventsUntil([] { return false; }, 4000);
    ok = save(StreamOf(trades)->StatisticsForm(), out + QStringLiteral("/glintor-stats.png")) && ok;
    StreamOf(trades)->StatisticsForm()->hide();

    QTreeWidgetItem *service = tree->topLevelItem(2);
    TTableForm *addOrder = nullptr;
    RunEventsUntil([&] { return (addOrder = tableNamed(service, QStringLiteral("AddOrder"))) != nullptr; }, 20000);
    if (addOrder && ServiceOf(service)) {
        QTimer::singleShot(800, [&] {
            if (auto *send = qobject_cast<TSendTrsForm *>(QApplication::activeModalWidget())) {
                // A price with more decimals than its field holds is refused
                // at the field.
                for (QWidget *editor : send->Editors())
                    if (auto *price = qobject_cast<TFloatSpinEdit *>(editor)) {
                        price->findChild<QLineEdit *>()->setText(QStringLiteral("101.12345678"));
                        break;
                    }
                send->OKBtn()->click();
                QApplication::processEvents();
                ok = save(send, out + QStringLiteral("/glintor-send.png")) && ok;
                send->reject();
            }
        });
        addOrder->SendRecord(ServiceOf(service), nullptr);
    } else {
        std::fprintf(stderr, "the service's AddOrder table did not appear\n");
        ok = false;
    }
    return ok ? 0 : 1;
}
