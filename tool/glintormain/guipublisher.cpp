#include "guipublisher.h"

#include "glintorform.h"
#include "guilistener.h"
#include "params/paramstrings.h"
#include "resulttext.h"
#include "glintorsendtrsform/sentform.h"


#include <QUuid>

namespace glintor {

std::string NewGuidText()
{
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper().toStdString();
}

std::string TGuiPublisher::ReplyUrl(const std::string &protocol, const std::string &name,
                                    const std::string &serviceUrl)
{
    // The reply listener speaks the same body format as the service.
    return protocol + "reply://;ref=" + name + ";" +
           SelectParams(serviceUrl, {"format", "pricefieldtype", "category"});
}

namespace {

// The unique name must exist before the publisher is made, since it is part
// of the publisher's URL.
TGuiPublisher::NamedService nameService(const std::string &url)
{
    TGuiPublisher::NamedService named{NewGuidText(), {}};
    named.url = url + ";name=" + named.name;
    return named;
}

} // namespace

TGuiPublisher::TGuiPublisher(tMorvaConnection *connection, TGlintorForm *form, QTreeWidget *tree,
                             QTreeWidgetItem *node, const std::string &openParams, const std::string &url)
    : TGuiPublisher(connection, form, tree, node, openParams, url, nameService(url))
{
}

TGuiPublisher::TGuiPublisher(tMorvaConnection *connection, TGlintorForm *form, QTreeWidget *tree,
                             QTreeWidgetItem *node, const std::string &openParams, const std::string &url,
                             const NamedService &named)
    : tMorvaPublisher(connection, named.url), form_(form)
{
    SetOpenParams(openParams);
    replyView_ = std::make_unique<TGuiListener>(connection, form, tree, node, std::string(),
                                                ReplyUrl(GetProtocol(), named.name, url));
}

TGuiPublisher::~TGuiPublisher()
{
    sentForm_.reset();
    // The reply listener goes first: it is bound to this publisher.
    replyView_.reset();
    Close();
    FreeHandle();
}

uint32_t TGuiPublisher::Open(const std::string &params)
{
    const auto now = TObjectStatus::Clock::now();
    status_.Opening();
    const uint32_t result = tMorvaPublisher::Open(params);
    if (result != MV_ERR_OK) {
        status_.Failed("open failed: " + ResultText(result) + "; " + ObjectAdvice(result), now);
        LogVia(form_, "Publisher: %s opened; result: %s; %s (next try in %lld s).", Url().c_str(), ResultText(result).c_str(),
            ObjectAdvice(result).c_str(), static_cast<long long>(status_.RetryDelay().count() / 1000));
        return result;
    }
    LogVia(form_, "Publisher: %s opened; result: %.8X", Url().c_str(), result);
    if (!GetScheme()) {
        // Open, but useless: the router knows no such service.  Closed
        // again, it is tried once more when the back-off has run out.
        status_.Failed("no scheme: the router knows no such service; check its name", now);
        LogVia(form_, "Publisher: %s has no scheme: the router knows no such service; check its name (next try in %lld s).",
            Url().c_str(), static_cast<long long>(status_.RetryDelay().count() / 1000));
        Close();
        return result;
    }
    status_.Opened(false);
    return result;
}

uint32_t TGuiPublisher::Close()
{
    const uint32_t result = tMorvaPublisher::Close();
    status_.Closed();
    LogVia(form_, "Publisher: %s closed.", Url().c_str());
    return result;
}

void TGuiPublisher::ShowSent()
{
    if (!sentForm_)
        sentForm_ = std::make_unique<TSentForm>(requests_, QStringLiteral("Sent transactions: %1")
                                                               .arg(QString::fromLocal8Bit(ObjectName(Url()))));
    sentForm_->Refresh();
    sentForm_->show();
    sentForm_->raise();
}

uint32_t TGuiPublisher::Step(uint32_t timeout, TStepAction &action)
{
    if (sentForm_ && sentForm_->isVisible())
        sentForm_->Refresh();
    if (!Connection() || Connection()->GetState() != MV_STATE_ACTIVE) {
        // Without a link nothing can be sent: the service says so, and so do
        // its tables, until the link is back.
        if (status_.Phase() == TObjectPhase::Online)
            status_.Disconnected("no link to the router", std::chrono::system_clock::now());
        if (status_.Phase() == TObjectPhase::Disconnected) {
            TStepAction replyAction = saNone;
            replyView_->Step(timeout, replyAction);
        }
        action = saNone;
        return MV_ERR_OK;
    }
    // The publisher outlives a lost link; it serves again once the link is.
    if (status_.Phase() == TObjectPhase::Disconnected && GetState() == MV_STATE_ACTIVE)
        status_.WentOnline();
    if (GetState() == MV_STATE_CLOSED && !status_.MayOpen(TObjectStatus::Clock::now())) {
        action = saNone;
        return MV_ERR_OK;
    }
    const uint32_t result = tMorvaPublisher::Step(timeout, action);
    // The reply listener binds to an open publisher with a scheme only.
    if (status_.Phase() == TObjectPhase::Online) {
        TStepAction replyAction = saNone;
        replyView_->Step(timeout, replyAction);
    }
    return result;
}

} // namespace glintor
