// A service's reply listener: replies linked to the requests they answer.
#include "guilistener.h"

#include "glintorform.h"
#include "guipublisher.h"
#include "objectnode.h"
#include "glintortable/tableform.h"
#include "params/paramstrings.h"

#include <cstring>

namespace glintor {

void TGuiListener::logReply(const mv_msg_data_t &reply)
{
    TGuiPublisher *service = node_ ? ServiceOf(node_) : nullptr;
    if (!service || reply.user_id == 0)
        return;
    const std::optional<std::string> request = service->Requests().Take(reply.user_id);
    if (!request)
        return;
    if (reply.type == MV_MSG_MQ_TIMEOUT) {
        // 0x6007: nobody serves the service, told at once; else its time-out passed.
        uint32_t code = 0;
        if (reply.data && reply.data_size >= sizeof code)
            std::memcpy(&code, reply.data, sizeof code);
        const std::string why = code == 0x6007 ? "nobody serves the service" : "no reply within the time-out";
        service->Requests().Settle(reply.user_id, TSentResult::TimedOut, why);
        LogErrorVia(form_, "Request #%u %s: no reply (%s).", reply.user_id, request->c_str(), why.c_str());
        return;
    }
    // The reply's fields as its table shows them.
    std::string fields;
    // A reply whose code is not 0 is the service's refusal: logged as an
    // error, not as one line among many.
    bool refused = false;
    const TTableForm *table = reply.msg_index != static_cast<size_t>(-1) ? Table(reply.msg_index) : nullptr;
    if (table && reply.data) {
        const TDataList &list = table->Records();
        std::vector<uint8_t> row(list.DataSize() + list.FieldCount(), 0);
        std::memcpy(row.data(), reply.data, std::min<size_t>(reply.data_size, list.DataSize()));
        for (const TFieldExtractor &field : list.Extractors()) {
            const std::string value = list.CellText(row.data(), field);
            fields += (fields.empty() ? "" : ", ") + field.Title + "=" + value;
            if (SameText(field.Name, "code") && !value.empty() && value != "0")
                refused = true;
        }
    }
    const std::string name = reply.msg_name ? reply.msg_name : (table ? table->TableName() : std::string("?"));
    service->Requests().Settle(reply.user_id, refused ? TSentResult::Rejected : TSentResult::Accepted,
                               name + ": " + fields);
    (refused ? LogErrorVia : LogVia)(form_, "Reply %s to request #%u %s: %s", name.c_str(), reply.user_id,
                                     request->c_str(), fields.c_str());
}

} // namespace glintor
