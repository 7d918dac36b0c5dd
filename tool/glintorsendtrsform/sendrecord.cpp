#include "sendrecord.h"

#include "sendtrsform.h"
#include "glintormain/glintorform.h"
#include "glintormain/guilistener.h"
#include "glintormain/guipublisher.h"
#include "glintormain/resulttext.h"
#include "glintortable/tableform.h"

#include <QCheckBox>
#include <QMessageBox>
#include <QPointer>
#include <QVariant>

namespace glintor {
namespace {

// Frees the message on its publisher when the send ends, unless the
// publisher went away with the message.
class MessageGuard {
public:
    MessageGuard(QPointer<TGuiPublisher> publisher, mv_msg_data_t *message)
        : publisher_(std::move(publisher)), message_(message)
    {
    }
    ~MessageGuard()
    {
        if (publisher_ && message_)
            publisher_->MsgFree(message_);
    }
    MessageGuard(const MessageGuard &) = delete;
    MessageGuard &operator=(const MessageGuard &) = delete;

private:
    QPointer<TGuiPublisher> publisher_;
    mv_msg_data_t *message_;
};

bool fits(const TFieldExtractor &field, size_t size)
{
    return static_cast<size_t>(field.Offset) + field.Size <= size;
}

// The values the scheme's hints list per field, and the user's labels.
void offerChoices(TSendTrsForm &dialog, TValueLabels &labels, TGuiPublisher &publisher, const std::string &name,
                  const std::vector<TFieldExtractor> &fields)
{
    labels.Load(TValueLabels::kFileName);
    dialog.EnableLabels(&labels, name, TValueLabels::kFileName);
    const char *hints = nullptr;
    if (const mv_scheme_desc_t *scheme = publisher.GetScheme())
        for (const mv_message_desc_t *message = scheme->messages; message; message = message->next)
            if (message->name && name == message->name)
                hints = message->hints;
    if (!hints)
        return;
    for (size_t i = 0; i < fields.size(); ++i)
        dialog.SetHintChoices(static_cast<int>(i), HintChoices(hints, fields[i].Name));
}

// Why nothing can be sent now, empty when it can.  A post without a link
// would be lost, and reported only by its time-out much later.
std::string whyNotNow(TGuiPublisher &publisher)
{
    if (!publisher.Connection() || publisher.Connection()->GetState() != MV_STATE_ACTIVE)
        return "there is no link to the router now";
    if (publisher.Status().Phase() != TObjectPhase::Online)
        return "the service is not open: " + publisher.Status().Text(TObjectStatus::Clock::now());
    return {};
}

// Refuses the send when it cannot go now, saying why; false then.
bool mayGoNow(TGuiPublisher &publisher, const std::string &name, TGlintorForm *mainForm)
{
    const std::string why = whyNotNow(publisher);
    if (why.empty())
        return true;
    const std::string text = "Send transaction: " + name + " not sent: " + why + ".";
    if (mainForm)
        mainForm->AddErrorLog(QString::fromLocal8Bit(text));
    QMessageBox::warning(mainForm, QStringLiteral("Not sent"), QString::fromLocal8Bit(text));
    return false;
}

} // namespace

void SendRecord(TTableForm &tableForm, TGuiPublisher *publisherPtr, const uint8_t *row)
{
    if (!publisherPtr)
        return;
    // Timer ticks run inside the dialogs below and may free the table window
    // (its stream reopened) or the publisher (its node deleted, a failed
    // reconnect): everything used after a dialog is checked again.
    QPointer<TTableForm> table(&tableForm);
    QPointer<TGuiPublisher> publisher(publisherPtr);
    const std::string name = table->TableName();
    const QPointer<TGlintorForm> mainForm = table->MainForm();
    if (!mayGoNow(*publisher, name, mainForm))
        return;

    mv_msg_data_t *message = publisher->MsgNew(MV_KEY_NAME, name.c_str());
    if (!message || !message->data)
        return;
    MessageGuard guard(publisher, message);

    TValueLabels labels;
    TSendTrsForm dialog;
    dialog.setWindowTitle(QStringLiteral("Send transaction: %1").arg(QString::fromLocal8Bit(name)));
    const std::vector<TFieldExtractor> fields = table->Records().Extractors();
    const uint32_t rowSize = table->Records().DataSize();
    for (size_t i = 0; i < fields.size(); ++i) {
        const TFieldExtractor &field = fields[i];
        const uint8_t *value = row && fits(field, rowSize) ? row + field.Offset : nullptr;
        dialog.AddEditor(field.Title, field.FieldType, value, field.Size, static_cast<int>(i));
    }
    dialog.FitHeight();
    // A new ticket starts from the last one sent for the message; a resend
    // from its row.
    if (!row)
        dialog.Recall(publisher->LastValues(name));
    offerChoices(dialog, labels, *publisher, name, fields);
    dialog.ConfirmCheck()->setChecked(publisher->ConfirmSend());
    if (dialog.exec() != QDialog::Accepted)
        return;

    auto abandoned = [&] {
        if (table && publisher)
            return false;
        if (mainForm)
            mainForm->AddLogFmt("Send transaction: %s abandoned; its table or service was closed meanwhile.",
                                name.c_str());
        return true;
    };
    if (abandoned())
        return;
    publisher->SetConfirmSend(dialog.ConfirmCheck()->isChecked());
    publisher->LastValues(name) = dialog.Values();
    if (dialog.ConfirmCheck()->isChecked()) {
        QString values;
        for (const auto &[title, value] : dialog.Values())
            values += QStringLiteral("\n%1 = %2").arg(QString::fromLocal8Bit(title), QString::fromLocal8Bit(value));
        const auto answer = QMessageBox::question(
            nullptr, QStringLiteral("Confirm send"),
            QStringLiteral("Send %1 to %2?%3")
                .arg(QString::fromLocal8Bit(name), QString::fromLocal8Bit(publisher->Url()), values));
        if (answer != QMessageBox::Yes || abandoned())
            return;
    }
    auto *data = static_cast<uint8_t *>(message->data);
    for (QWidget *editor : dialog.Editors()) {
        const int number = editor->property("tag").toInt();
        if (number < 0 || static_cast<size_t>(number) >= fields.size())
            continue;
        const TFieldExtractor &field = fields[static_cast<size_t>(number)];
        // Never write past the message's data, whatever the scheme says.
        if (fits(field, message->data_size))
            TSendTrsForm::StoreEditor(data + field.Offset, editor, field.FieldType);
    }
    if (dialog.DumpCheck()->isChecked()) {
        std::string dump;
        publisher->DumpMessage(reinterpret_cast<const mv_msg_t *>(message), dump);
        const auto answer = QMessageBox::information(nullptr, QStringLiteral("Message dump:"),
                                                     QString::fromLocal8Bit(dump),
                                                     QMessageBox::Ok | QMessageBox::Cancel);
        if (answer != QMessageBox::Ok || abandoned())
            return;
    }
    // The link may have gone while the dialogs were open.
    if (!mayGoNow(*publisher, name, mainForm))
        return;
    // The message enters the table as composed, before it is posted.
    if (TGuiListener *listener = table->Listener())
        listener->HandleRecord(message->msg_index, data, {}, message->data_size);
    // The request's number comes back with its reply.
    message->user_id = publisher->Requests().Add(name);
    const uint32_t result = publisher->Post(message, MV_POST_WANT_REPLY);
    if (result != MV_ERR_OK) {
        publisher->Requests().Take(message->user_id);
        publisher->Requests().Settle(message->user_id, TSentResult::NotSent,
                                     ResultText(result) + "; " + ObjectAdvice(result));
    }
    if (mainForm && result == MV_ERR_OK)
        mainForm->AddLogFmt("Publisher: %s; request #%u %s; result: 0x%.8X", publisher->Url().c_str(),
                            message->user_id, name.c_str(), result);
    else if (mainForm)
        mainForm->AddLogFmt("Publisher: %s; result: 0x%s; the message was not sent: %s", publisher->Url().c_str(),
                            ResultText(result).c_str(), ObjectAdvice(result).c_str());
}

} // namespace glintor
