#include "editparams.h"

#include "connstringdialog.h"
#include "params/passwordparams.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace glintor {

ParamsAnswer EditParams(const ParamsRequest &request, QWidget *parent)
{
    ParamsAnswer answer;
    TConnStringDialog dialog(parent);
    dialog.setWindowTitle(QString::fromLocal8Bit(request.Caption));
    dialog.CancelBtn()->setEnabled(request.CancelEnabled);
    dialog.LoadHistory(request.HistoryFile);
    dialog.SetOpenParams(std::string(), request.WithOpenParams);
    if (dialog.exec() != QDialog::Accepted)
        return answer;
    answer.Params = dialog.ParamsCombo()->currentText().toLocal8Bit().toStdString();
    if (answer.Params.empty())
        return answer;
    if (request.WithOpenParams)
        answer.OpenParams = dialog.OpenEdit()->text().toLocal8Bit().toStdString();
    // A password is not kept on disk: the user types it again.
    dialog.SaveHistory(request.HistoryFile, WithoutPassword(answer.Params));
    return answer;
}

} // namespace glintor
