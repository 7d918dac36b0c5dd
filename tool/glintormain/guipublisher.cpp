#include "guipublisher.h"

#include "glintorform.h"
#include "guilistener.h"
#include "params/paramstrings.h"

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
    // The reply listener goes first: it is bound to this publisher.
    replyView_.reset();
    Close();
    FreeHandle();
}

uint32_t TGuiPublisher::Open(const std::string &params)
{
    const uint32_t result = tMorvaPublisher::Open(params);
    if (form_)
        form_->AddLogFmt("Publisher: %s opened; result: %.8X", Url().c_str(), result);
    return result;
}

uint32_t TGuiPublisher::Close()
{
    const uint32_t result = tMorvaPublisher::Close();
    if (form_)
        form_->AddLogFmt("Publisher: %s closed.", Url().c_str());
    return result;
}

uint32_t TGuiPublisher::Step(uint32_t timeout, TStepAction &action)
{
    const uint32_t result = tMorvaPublisher::Step(timeout, action);
    TStepAction replyAction = saNone;
    replyView_->Step(timeout, replyAction);
    return result;
}

} // namespace glintor
