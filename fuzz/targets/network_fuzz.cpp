// Messages as they arrive from the router, sent by a hostile peer: subject,
// reply subject, header block and payload exactly as the client library
// hands them over after reading a message off the socket.  Each goes through
// what the platform reads of it: the fields in its headers (service messages
// and replies) and the accessors the library then calls on them, the
// acknowledgement subject and record subject of datastream messages, the
// transaction marks, cleared-record notices, resume data, scheme texts from
// the stream or the router's bucket, the answers of the stream API, and the
// feed's reading of service bodies.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>
#include <nats/nats.h>

#include "feed/demo_schemes.h"
#include "feed/wire_body.h"
#include "mq/message_codec.h"
#include "msg/message.h"
#include "repl/resume_data.h"
#include "repl/stream_layout.h"
#include "scheme/scheme_text.h"

// The constructor the client library's protocol reader uses for every
// message it receives (headers included, parsed on first access).  Not in
// the public header; using it here feeds the exact wire form.
extern "C" natsStatus natsMsg_create(natsMsg **newMsg, const char *subject, int subjLen, const char *reply,
                                     int replyLen, const char *buf, int bufLen, int hdrLen);

namespace {

struct NatsMsgFree {
    void operator()(natsMsg *msg) const { natsMsg_Destroy(msg); }
};
using OwnedNatsMsg = std::unique_ptr<natsMsg, NatsMsgFree>;

struct W6MsgFree {
    void operator()(W6HMSG msg) const { W6MsgFreeMessage(msg); }
};
using OwnedW6Msg = std::unique_ptr<W6Msg, W6MsgFree>;

struct ParseFree {
    void operator()(W6HPARSE parse) const { W6MsgFreeParse(parse); }
};

const w6::Scheme &serviceScheme()
{
    static const w6::Scheme scheme = w6::feed::orderServiceScheme();
    return scheme;
}

// What the library reads of a reply or service message: its fields by the
// names it knows, the body, and a cleared-records body through the parse
// cursor.
void readAsLibrary(W6HMSG msg)
{
    const void *field = nullptr;
    uint32_t size = 0;
    uint32_t number = 0;
    int32_t signedNumber = 0;
    for (const char *name : {w6::mq::kFieldCategory, w6::mq::kFieldType, w6::mq::kFieldRedirect, "W6_To"}) {
        W6MsgGetBinaryField(msg, name, &field, &size);
        W6MsgCopyFieldUINT32(msg, name, &number);
        W6MsgCopyFieldINT32(msg, name, &signedNumber);
    }
    const void *body = nullptr;
    W6MsgGetBody(msg, &body, &size);
    W6HPARSE parse = nullptr;
    if (W6MsgInitParse(msg, &parse) != W6ERR_OK)
        return;
    std::unique_ptr<W6Parse, ParseFree> owned(parse);
    uint32_t count = 0;
    if (W6MsgParseGetPointer(parse, "u4", &count) != W6ERR_OK)
        return;
    uint32_t table = 0;
    int64_t revision = 0;
    for (uint32_t i = 0; i < count && W6MsgParseGetPointer(parse, "u4i8", &table, &revision) == W6ERR_OK; ++i) {
    }
}

// The platform's own reading of a datastream message, by its subject.
void readAsDatastream(natsMsg *nats, const std::string &reply)
{
    uint64_t sequence = 0;
    uint64_t pending = 0;
    w6::repl::parseAckSubject(reply, sequence, pending);
    const auto *data = reinterpret_cast<const uint8_t *>(natsMsg_GetData(nats));
    size_t length = static_cast<size_t>(natsMsg_GetDataLength(nats));
    w6::repl::SubjectKind kind = w6::repl::classifySubject(natsMsg_GetSubject(nats));
    switch (kind.kind) {
    case w6::repl::SubjectKind::Record: {
        const char *marks = nullptr;
        natsMsgHeader_Get(nats, w6::repl::kTransactionHeader, &marks);
        break;
    }
    case w6::repl::SubjectKind::Scheme: {
        w6::Scheme scheme;
        if (w6::schemeFromText(std::string_view(reinterpret_cast<const char *>(data), length), "DEMO", scheme) ==
            W6ERR_OK) {
            for (const w6::SchemeTable &table : scheme.tables)
                w6::repl::isReplicatedTable(table);
        }
        break;
    }
    case w6::repl::SubjectKind::Cleared: {
        std::vector<w6::repl::ClearedEntry> entries;
        w6::repl::decodeCleared(data, length, entries);
        break;
    }
    case w6::repl::SubjectKind::Other:
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The client library's message release needs the library opened once.
    return nats_Open(-1) == NATS_OK ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    std::string subject = input.ConsumeRandomLengthString(64);
    std::string reply = input.ConsumeRandomLengthString(96);
    std::string headers = input.ConsumeRandomLengthString(512);
    std::string payload = input.ConsumeRemainingBytesAsString();
    std::string wire = headers + payload;

    natsMsg *created = nullptr;
    if (natsMsg_create(&created, subject.data(), static_cast<int>(subject.size()), reply.data(),
                       static_cast<int>(reply.size()), wire.data(), static_cast<int>(wire.size()),
                       static_cast<int>(headers.size())) != NATS_OK)
        return 0;
    OwnedNatsMsg nats(created);
    natsMsg_IsNoResponders(nats.get());

    // A service message or reply becomes a platform message with the fields
    // of its headers, as the connection hands it to the library.  The body is
    // copied into a block of its exact size (the connection lends the
    // received buffer, which has more behind it), so that reading past the
    // body is caught.
    OwnedW6Msg msg(new W6Msg);
    w6::mq::decodeFields(nats.get(), *msg);
    msg->setBody(natsMsg_GetData(nats.get()), static_cast<size_t>(natsMsg_GetDataLength(nats.get())));
    readAsLibrary(msg.get());

    readAsDatastream(nats.get(), reply);

    const auto *bytes = reinterpret_cast<const uint8_t *>(payload.data());
    w6::repl::ResumeState resume;
    w6::repl::decodeResume(bytes, payload.size(), resume);
    w6::repl::snapshotSourceOf(payload);
    std::vector<uint8_t> decoded;
    w6::mq::decodeBase64(payload, decoded);

    // The feed's order service reads requests from anyone.
    std::vector<uint8_t> record;
    w6::feed::BodyForm form;
    for (const w6::SchemeTable &table : serviceScheme().tables)
        w6::feed::decodeBody(table, bytes, payload.size(), record, form);
    return 0;
}
