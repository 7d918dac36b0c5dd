#include "feed/demo_services.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "feed/demo_schemes.h"
#include "feed/wire_body.h"
#include "mq/subject_names.h"
#include "mq/subscription_release.h"
#include "scheme/record_layout.h"
#include "values/decimal.h"
#include "values/value_text.h"

namespace w6::feed {
namespace {

constexpr int64_t kDrainMs = 2000;

// Reads and writes the fields of one message's record by name.
class Fields {
public:
    Fields(const SchemeTable &table, std::vector<uint8_t> &data) : table_(table), layout_(layoutRecord(table)), data_(data)
    {
        data_.resize(layout_.size, 0);
    }

    // A text field's bytes up to its first zero, and never past the field: a
    // request that fills a field without a terminator is read no further.
    std::string text(std::string_view name) const
    {
        size_t size = 0;
        const uint8_t *at = find(name, &size);
        if (at == nullptr)
            return {};
        const char *chars = reinterpret_cast<const char *>(at);
        return std::string(chars, strnlen(chars, size));
    }
    template <typename T>
    T number(std::string_view name) const
    {
        T value{};
        if (const uint8_t *at = find(name))
            std::memcpy(&value, at, sizeof value);
        return value;
    }
    // A decimal field as cents (rounded); 0 when it does not read.
    int64_t cents(std::string_view name) const
    {
        std::string text;
        const uint8_t *at = find(name);
        if (at == nullptr || !decimalToText(at, text) || text.empty())
            return 0;
        double value = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        (void)end;
        return error == std::errc() ? static_cast<int64_t>(std::llround(value * 100)) : 0;
    }
    void set(std::string_view name, std::string_view value)
    {
        for (size_t i = 0; i < table_.fields.size(); ++i) {
            if (table_.fields[i].name == name) {
                uint32_t written = 0;
                valueFromText(table_.fields[i].type, value, data_.data() + layout_.fields[i].offset,
                              layout_.fields[i].size, written, nullptr);
            }
        }
    }

private:
    const uint8_t *find(std::string_view name, size_t *size = nullptr) const
    {
        for (size_t i = 0; i < table_.fields.size(); ++i) {
            if (table_.fields[i].name == name) {
                if (size != nullptr)
                    *size = layout_.fields[i].size;
                return data_.data() + layout_.fields[i].offset;
            }
        }
        return nullptr;
    }

    const SchemeTable &table_;
    RecordLayout layout_;
    std::vector<uint8_t> &data_;
};

const SchemeTable *tableById(const Scheme &scheme, uint32_t id)
{
    for (const SchemeTable &table : scheme.tables) {
        const std::string *msgid = table.findCustom("msgid");
        if (msgid != nullptr && *msgid == std::to_string(id))
            return &table;
    }
    return nullptr;
}

bool requestType(natsMsg *msg, uint32_t &type)
{
    const char *value = nullptr;
    if (natsMsgHeader_Get(msg, "W6_Type", &value) != NATS_OK || value == nullptr)
        return false;
    std::string_view text(value);
    if (text.size() < 3 || (text.substr(0, 2) != "u:" && text.substr(0, 2) != "i:"))
        return false;
    auto [end, error] = std::from_chars(text.data() + 2, text.data() + text.size(), type);
    return error == std::errc() && end == text.data() + text.size();
}

void reply(natsConnection *nc, natsMsg *request, uint32_t type, const std::vector<uint8_t> &body)
{
    const char *to = natsMsg_GetReply(request);
    if (to == nullptr)
        return; // posted without a reply: nothing to answer
    natsMsg *answer = nullptr;
    if (natsMsg_Create(&answer, to, nullptr, reinterpret_cast<const char *>(body.data()),
                       static_cast<int>(body.size())) != NATS_OK)
        return;
    std::string typeText = "u:" + std::to_string(type);
    natsMsgHeader_Set(answer, "W6_Type", typeText.c_str());
    natsMsgHeader_Set(answer, "W6_Category", "s:demo_orders");
    natsConnection_PublishMsg(nc, answer);
    natsMsg_Destroy(answer);
}

void replyCode(natsConnection *nc, natsMsg *request, uint32_t code)
{
    const char *to = natsMsg_GetReply(request);
    if (to != nullptr)
        natsConnection_Publish(nc, to, &code, sizeof code);
}

} // namespace

DemoServices::DemoServices(natsConnection *nc, DemoMarket &market)
    : nc_(nc), market_(market), scheme_(orderServiceScheme())
{
}

DemoServices::~DemoServices()
{
    // Requests in flight are answered before the services go.
    for (natsSubscription *sub : {orders_, login_, logout_})
        mq::drainAndRelease(sub, kDrainMs);
}

bool DemoServices::start()
{
    std::string subject = mq::serviceSubject(kOrderService);
    return natsConnection_QueueSubscribe(&orders_, nc_, subject.c_str(), kOrderService, onOrderRequest, this) ==
               NATS_OK &&
           natsConnection_QueueSubscribe(&login_, nc_, mq::kLoginSubject, "login", onLogin, this) == NATS_OK &&
           natsConnection_QueueSubscribe(&logout_, nc_, mq::kLogoutSubject, "login", onLogout, this) == NATS_OK &&
           natsConnection_Flush(nc_) == NATS_OK;
}

void DemoServices::onOrderRequest(natsConnection *, natsSubscription *, natsMsg *msg, void *closure)
{
    static_cast<DemoServices *>(closure)->answerOrder(msg);
    natsMsg_Destroy(msg);
}

void DemoServices::answerOrder(natsMsg *msg)
{
    uint32_t type = 0;
    if (!requestType(msg, type))
        return; // not a message of this service: no answer, the sender times out
    const SchemeTable *request = tableById(scheme_, type);
    const SchemeTable *answer = tableById(scheme_, type == kAddOrder ? kAddOrderReply : kDelOrderReply);
    if (request == nullptr || answer == nullptr || (type != kAddOrder && type != kDelOrder))
        return;
    std::vector<uint8_t> data;
    BodyForm form = BodyForm::Packed;
    std::vector<uint8_t> replyData;
    Fields out(*answer, replyData);
    const auto *body = reinterpret_cast<const uint8_t *>(natsMsg_GetData(msg));
    if (!decodeBody(*request, body, static_cast<size_t>(natsMsg_GetDataLength(msg)), data, form)) {
        out.set("code", "2");
        out.set("message", "malformed request");
    } else if (type == kAddOrder) {
        Fields in(*request, data);
        DemoMarket::Order order;
        order.isin = in.text("isin");
        order.side = in.number<int8_t>("side");
        order.priceCents = in.cents("price");
        order.qty = in.number<int32_t>("qty");
        order.client = in.text("client");
        int64_t id = 0;
        std::string why;
        bool accepted = market_.addOrder(order, id, why);
        out.set("code", accepted ? "0" : "1");
        out.set("orderId", std::to_string(id));
        out.set("message", accepted ? "accepted" : why);
    } else {
        Fields in(*request, data);
        std::string why;
        bool deleted = market_.deleteOrder(in.number<int64_t>("orderId"), why);
        out.set("code", deleted ? "0" : "1");
        out.set("message", deleted ? "deleted" : why);
    }
    reply(nc_, msg, type == kAddOrder ? kAddOrderReply : kDelOrderReply, encodeBody(*answer, replyData, form));
}

void DemoServices::onLogin(natsConnection *nc, natsSubscription *, natsMsg *msg, void *)
{
    // The login text is "user[:password]"; any named user is welcome in the demo.
    std::string_view text(natsMsg_GetData(msg), static_cast<size_t>(natsMsg_GetDataLength(msg)));
    std::string_view user = text.substr(0, text.find(':'));
    replyCode(nc, msg, mq::validToken(user) ? 0u : 1u);
    natsMsg_Destroy(msg);
}

void DemoServices::onLogout(natsConnection *nc, natsSubscription *, natsMsg *msg, void *)
{
    replyCode(nc, msg, 0);
    natsMsg_Destroy(msg);
}

} // namespace w6::feed
