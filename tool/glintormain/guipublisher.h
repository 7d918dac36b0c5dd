// The view of a service: its publisher, named uniquely, and the view of a
// reply listener bound to it, whose tables (one per message of the service)
// hang below the service's node and receive the replies.
#pragma once

#include "objectstatus.h"
#include "gateobjects/morvapublisher.h"
#include "glintorsendtrsform/requestlog.h"

#include <QObject>
#include <QPointer>

#include <map>
#include <memory>
#include <string>

class QTreeWidget;
class QTreeWidgetItem;

namespace glintor {

class TGlintorForm;
class TGuiListener;
class TSentForm;

class TGuiPublisher : public QObject, public tMorvaPublisher {
    Q_OBJECT
public:
    TGuiPublisher(tMorvaConnection *connection, TGlintorForm *form, QTreeWidget *tree, QTreeWidgetItem *node,
                  const std::string &openParams, const std::string &url);
    ~TGuiPublisher() override;

    uint32_t Open(const std::string &params) override;
    uint32_t Close() override;
    // Steps the publisher, then its reply view; the publisher's result.
    uint32_t Step(uint32_t timeout, TStepAction &action) override;

    TGuiListener *ReplyView() const { return replyView_.get(); }
    const TObjectStatus &Status() const { return status_; }
    // The requests posted, their numbers and their results.
    TRequestLog &Requests() { return requests_; }
    // The sent-transactions window (made on first use, brought up to date
    // once per tick while shown).
    void ShowSent();
    TSentForm *SentForm() const { return sentForm_.get(); }
    // The send window's last values per message (by field title), which a
    // new ticket for the message starts with, and whether it asks once more
    // before sending.
    std::map<std::string, std::string> &LastValues(const std::string &message) { return lastValues_[message]; }
    bool ConfirmSend() const { return confirmSend_; }
    void SetConfirmSend(bool confirm) { confirmSend_ = confirm; }

    // The reply listener's URL for a service URL as the user entered it and
    // the publisher's unique name.
    static std::string ReplyUrl(const std::string &protocol, const std::string &name,
                                const std::string &serviceUrl);

    struct NamedService {
        std::string name;
        std::string url;
    };

private:
    TGuiPublisher(tMorvaConnection *connection, TGlintorForm *form, QTreeWidget *tree, QTreeWidgetItem *node,
                  const std::string &openParams, const std::string &url, const NamedService &named);

    QPointer<TGlintorForm> form_;
    std::unique_ptr<TGuiListener> replyView_;
    TObjectStatus status_;
    TRequestLog requests_;
    std::unique_ptr<TSentForm> sentForm_;
    std::map<std::string, std::map<std::string, std::string>> lastValues_;
    bool confirmSend_ = false;
};

// A new unique name: a GUID in registry form, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
std::string NewGuidText();

} // namespace glintor
