// Messages of a service's scheme posted with a reply awaited: what
// conn.post() does.  A publisher and its reply listener, kept for further
// posts to the same service.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <pybind11/pybind11.h>

#include "layout.h"
#include "message_sink.h"
#include "session.h"

namespace morva::python {

class Poster : private MessageSink {
public:
    // `timeoutMs` is the publisher's reply time-out.
    Poster(std::shared_ptr<Session> session, const std::string &service, uint32_t timeoutMs);

    // Posts `message` with the fields given as texts (the rest keep their
    // defaults).  With `wantReply`, waits for the reply and returns
    // (message name, {field: value}); without, returns None.  Raises
    // NotFound for a message or field the scheme lacks, BadValue for a text
    // that is no value of its field, Timeout when the reply does not come.
    pybind11::object post(const std::string &message, const std::vector<std::pair<std::string, std::string>> &fields,
                          bool wantReply);

    SharedLayout layout() const { return layout_; }

private:
    struct Reply {
        bool timedOut = false;
        std::string message;
        std::vector<uint8_t> data;
    };

    void handle(const mv_msg_t &msg) override;
    void fill(mv_msg_data_t &record, const TableLayout &message,
              const std::vector<std::pair<std::string, std::string>> &fields) const;
    pybind11::object replyObject(const Reply &reply) const;

    std::string service_;
    uint32_t timeoutMs_;
    uint32_t awaited_ = 0; // user id of the post whose reply is awaited, 0 for none
    uint32_t lastUserId_ = 0;
    std::optional<Reply> reply_;
    SharedLayout layout_;
    std::unique_ptr<PublisherHandle> publisher_;
    std::unique_ptr<ListenerHandle> replies_; // last: destroyed first
};

} // namespace morva::python
