/*
 * Runs the parameter dialog for a request and returns what the user entered, and builds the three
 * requests the program asks with: environment, connection, and stream or service. A request
 * carries the texts, examples, default scheme and check, so EditParams itself has no case for any
 * kind of object. The history is updated only after an accepted, non-empty entry.
 */
#include "editparams.h"

#include "connstringdialog.h"
#include "urlitems.h"
#include "glintormain/resulttext.h"
#include "params/paramstrings.h"
#include "params/passwordparams.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace glintor {

// A cancelled dialog and an accepted empty text both return without parameters. A
// HistoryWriteError from saving the history goes through to the caller.
ParamsAnswer EditParams(const ParamsRequest &request, QWidget *parent)
{
    ParamsAnswer answer;
    TConnStringDialog dialog(parent);
    dialog.setWindowTitle(QString::fromLocal8Bit(request.Caption));
    dialog.CancelBtn()->setEnabled(request.CancelEnabled);
    dialog.LoadHistory(request.HistoryFile);
    dialog.SetOpenParams(std::string(), request.WithOpenParams);
    dialog.SetHint(QString::fromLocal8Bit(request.Hint));
    dialog.SetExamples(QString::fromLocal8Bit(request.Example), QString::fromLocal8Bit(request.OpenExample));
    if (request.WithSecurity)
        dialog.ShowSecurity();
    // Holding the request by reference is enough, as the dialog that keeps this function ends
    // before EditParams returns.
    dialog.SetCheck([&request](const std::string &typed) -> std::string {
        const std::string text = WithScheme(typed, request.DefaultScheme);
        // An empty text is settled here and never reaches the request's own check.
        if (text.empty())
            return request.EmptyAllowed ? std::string()
                                        : "Nothing typed: enter one, for example " + request.Example + ".";
        return request.Check ? request.Check(text) : std::string();
    });
    if (dialog.exec() != QDialog::Accepted)
        return answer;
    answer.Params = WithScheme(dialog.ParamsCombo()->currentText().toLocal8Bit().toStdString(), request.DefaultScheme);
    if (answer.Params.empty())
        return answer;
    if (request.WithOpenParams)
        answer.OpenParams = dialog.OpenEdit()->text().toLocal8Bit().toStdString();
    // A password is not kept on disk: it comes from a password file.
    dialog.SaveHistory(request.HistoryFile, WithoutSecrets(WithoutPassword(answer.Params)));
    return answer;
}

ParamsRequest EnvironmentRequest()
{
    ParamsRequest request{kEnvironmentHistory, "Glintor: start", false, true};
    request.Hint = "Settings of the messaging library for this run; leave the box empty for its defaults.\n"
                   "Next, Connect (Ctrl+K) to a router, then Add stream (Ctrl+R) or Add service (Ctrl+E): "
                   "the routers, streams and services used before are offered first.";
    request.Example = "log=std";
    // OK on a blank box is then accepted, and EditParams returns empty parameters without touching
    // the history.
    request.EmptyAllowed = true;
    return request;
}

ParamsRequest ConnectionRequest()
{
    ParamsRequest request{kConnectionHistory, "Connect to a router", false, true};
    request.Hint = "The router's address and its settings; the routers that worked before come first.";
    request.Example = "w6tcp://127.0.0.1:4222;app_name=glintor";
    request.WithSecurity = true;
    // The dialog runs this after the security pane has written its fields, so the hint judges the
    // complete address.
    request.Check = [](const std::string &url) { return AddressHint(url); };
    return request;
}

ParamsRequest ObjectRequest(bool service)
{
    ParamsRequest request{service ? kServiceHistory : kStreamHistory,
                          service ? "Add a service" : "Add a stream", true, true};
    if (service) {
        request.Hint = "The service to send messages to; a bare name is taken as w6mq://name.";
        request.Example = "w6mq://demo_orders";
        request.DefaultScheme = "w6mq://";
    } else {
        request.Hint = "The stream to show; a bare name is taken as a replicated stream, w6repl://name.\n"
                       "An order book: w6ordbook://DEMO_ORDLOG;snapshot=DEMO_ORDBOOK";
        request.Example = "w6repl://DEMO_TRADES";
        request.OpenExample = "mode=online";
        request.DefaultScheme = "w6repl://";
    }
    // Only the stream branch sets an example, mode=online, so a service gets this general form.
    if (request.OpenExample.empty())
        request.OpenExample = "optional, name=value;...";
    return request;
}

} // namespace glintor
