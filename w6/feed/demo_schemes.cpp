#include "feed/demo_schemes.h"

#include <stdexcept>

#include "scheme/scheme_text.h"

namespace w6::feed {
namespace {

Scheme parse(const std::string &text, const std::string &name)
{
    Scheme scheme;
    if (schemeFromText(text, name, scheme) != W6ERR_OK)
        throw std::logic_error("demo scheme " + name + " does not parse");
    return scheme;
}

std::string life(uint32_t number)
{
    return "lifenum=" + std::to_string(number) + "\n";
}

constexpr const char *kReplFields = "field=replID,i8\nfield=replRev,i8\nfield=replAct,i8\n";

} // namespace

Scheme tradesScheme(uint32_t lifeNumber)
{
    std::string text = std::string("[dbscheme:DEMO_TRADES]\ntable=orders\ntable=deals\n") + life(lifeNumber) +
                       "[table:DEMO_TRADES:orders]\n" + kReplFields +
                       "field=isin,c12\nfield=side,i1\nfield=price,d16.5\nfield=qty,i4\nfield=filled,i4\n"
                       "field=status,u1\nfield=client,c20\nfield=moment,t\nfield=comment,c40\n"
                       "index=IDX_ID,UNIQUE,replID\nindex=IDX_ISIN,isin,moment,desc\n"
                       "msgid=10\nLocalTimeField=moment\n"
                       "[table:DEMO_TRADES:deals]\n" +
                       kReplFields +
                       "field=isin,c12\nfield=price,d16.5\nfield=qty,i8\nfield=buyOrder,i8\nfield=sellOrder,i8\n"
                       "field=amount,d20.2\nfield=moment,t\n"
                       "index=IDX_ID,UNIQUE,replID\nmsgid=11\nREC_TIME_FIELD=moment\n";
    return parse(text, kTradesStream);
}

Scheme bookScheme(uint32_t lifeNumber)
{
    std::string text = std::string("[dbscheme:DEMO_ORDBOOK]\ntable=orders\ntable=info\n") + life(lifeNumber) +
                       "[table:DEMO_ORDBOOK:orders]\n" + kReplFields +
                       "field=isin,c12\nfield=side,i1\nfield=price,d16.5\nfield=qty,i4\nfield=moment,t\n"
                       "index=IDX_ID,UNIQUE,replID\n"
                       "[table:DEMO_ORDBOOK:info]\n" +
                       kReplFields + "field=logRev,i8\nfield=moment,t\n";
    return parse(text, kBookStream);
}

Scheme logScheme(uint32_t lifeNumber)
{
    std::string text = std::string("[dbscheme:DEMO_ORDLOG]\ntable=orders_log\n") + life(lifeNumber) +
                       "[table:DEMO_ORDLOG:orders_log]\n" + kReplFields +
                       "field=orderId,i8\nfield=action,u1\nfield=isin,c12\nfield=side,i1\nfield=price,d16.5\n"
                       "field=qty,i4\nfield=moment,t\n"
                       "index=IDX_ID,UNIQUE,replID\n";
    return parse(text, kLogStream);
}

Scheme orderServiceScheme()
{
    std::string text = "[dbscheme:service_demo_orders]\n"
                       "table=AddOrder\ntable=DelOrder\ntable=AddOrderReply\ntable=DelOrderReply\n"
                       "[table:service_demo_orders:AddOrder]\n"
                       "field=isin,c12\nfield=side,i1\nfield=price,d16.5\nfield=qty,i4\nfield=client,c20\n"
                       "field=stamp,t\nmsgid=100\nrequest=1\nLocalTimeField=stamp\n"
                       "[table:service_demo_orders:DelOrder]\n"
                       "field=orderId,i8\nfield=client,c20\nfield=stamp,t\nmsgid=101\nrequest=1\n"
                       "LocalTimeField=stamp\n"
                       "[table:service_demo_orders:AddOrderReply]\n"
                       "field=code,i4\nfield=orderId,i8\nfield=message,c40\nmsgid=200\nreply=1\n"
                       "[table:service_demo_orders:DelOrderReply]\n"
                       "field=code,i4\nfield=message,c40\nmsgid=201\nreply=1\n";
    return parse(text, kOrderServiceScheme);
}

} // namespace w6::feed
