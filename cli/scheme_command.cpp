// morva scheme: the tables of a stream or the messages of a service, with
// their fields, types, sizes, offsets, indexes and hints.
#include <chrono>
#include <iostream>

#include "commands.h"
#include "failure.h"
#include "record_format.h"

namespace morva::cli {
namespace {

// What the command line gives. `kind` is also used as a key of the JSON output, and `waitMs`
// matters for streams alone.
struct SchemeOptions {
    std::string url;
    std::string kind;
    std::string name;
    std::string format = "text";
    uint32_t waitMs = 10000;
};

// A JSON string cannot be built from a null pointer, so optional descriptor texts pass through
// here. Names and types of fields are used directly and must not be null.
Json textOrNull(const char *text)
{
    return text != nullptr ? Json(text) : Json(nullptr);
}

Json fieldsJson(const mv_message_desc_t &message)
{
    Json fields = Json::array();
    for (const mv_field_desc_t *field = message.fields; field != nullptr; field = field->next) {
        Json item = Json::object();
        item["name"] = field->name;
        item["type"] = field->type;
        item["size"] = field->size;
        item["offset"] = field->offset;
        item["desc"] = textOrNull(field->desc);
        // message.defaults is laid out like a record, so fieldJson can read the default at the
        // field's own offset. The test of def_value keeps a field without a default from showing
        // whatever bytes stand there.
        item["default"] = field->def_value != nullptr && message.defaults != nullptr
                              ? fieldJson(*field, message.defaults)
                              : Json(nullptr);
        fields.push_back(item);
    }
    return fields;
}

Json indexesJson(const mv_message_desc_t &message)
{
    Json indexes = Json::array();
    for (const mv_index_desc_t *index = message.indices; index != nullptr; index = index->next) {
        Json item = Json::object();
        item["name"] = textOrNull(index->name);
        item["desc"] = textOrNull(index->desc);
        item["hints"] = textOrNull(index->hints);
        Json fields = Json::array();
        // The nested braces build an object, because each inner pair starts with a string: a
        // descending price gives {"field": "price", "sort": "desc"}. An index field that points to
        // no field descriptor gets a null name.
        for (const mv_indexfield_desc_t *field = index->fields; field != nullptr; field = field->next)
            fields.push_back({{"field", field->field != nullptr ? Json(field->field->name) : Json(nullptr)},
                              {"sort", field->sort == 0 ? "asc" : "desc"}});
        item["fields"] = fields;
        indexes.push_back(item);
    }
    return indexes;
}

Json schemeJson(const SchemeOptions &options, const mv_scheme_desc_t &scheme)
{
    Json messages = Json::array();
    for (const mv_message_desc_t *message = scheme.messages; message != nullptr; message = message->next) {
        Json item = Json::object();
        item["name"] = message->name;
        item["id"] = message->id;
        item["size"] = message->size;
        item["desc"] = textOrNull(message->desc);
        item["hints"] = textOrNull(message->hints);
        item["fields"] = fieldsJson(*message);
        item["indexes"] = indexesJson(*message);
        messages.push_back(item);
    }
    Json root = Json::object();
    // The kind itself is the key, so the output starts with "stream": NAME or "service": NAME.
    root[options.kind] = options.name;
    root["features"] = scheme.features;
    root["messages"] = messages;
    return root;
}

void printText(const mv_scheme_desc_t &scheme)
{
    for (const mv_message_desc_t *message = scheme.messages; message != nullptr; message = message->next) {
        std::cout << message->name << "  id " << message->id << ", " << message->size << " bytes";
        if (message->hints != nullptr)
            std::cout << ", hints " << message->hints;
        if (message->desc != nullptr)
            std::cout << "  -- " << message->desc;
        std::cout << '\n';
        for (const mv_field_desc_t *field = message->fields; field != nullptr; field = field->next) {
            std::cout << "  " << field->name << ' ' << field->type << "  size " << field->size << ", offset "
                      << field->offset;
            if (field->desc != nullptr)
                std::cout << "  -- " << field->desc;
            std::cout << '\n';
        }
        for (const mv_index_desc_t *index = message->indices; index != nullptr; index = index->next) {
            // Gives a line such as index byPrice (price desc, id). The separator is left out for
            // the list's first field, found by comparing pointers, and a field without a
            // descriptor shows as ?.
            std::cout << "  index " << (index->name != nullptr ? index->name : "") << " (";
            for (const mv_indexfield_desc_t *field = index->fields; field != nullptr; field = field->next)
                std::cout << (field != index->fields ? ", " : "") << (field->field ? field->field->name : "?")
                          << (field->sort != 0 ? " desc" : "");
            std::cout << ')' << (index->hints != nullptr ? std::string(" ") + index->hints : "") << '\n';
        }
    }
    std::cout.flush();
}

void print(const SchemeOptions &options, const mv_scheme_desc_t &scheme)
{
    // The output is indented by 2. Replacing bad bytes keeps a description that is not UTF-8 from
    // making dump() throw.
    if (options.format == "json")
        std::cout << schemeJson(options, scheme).dump(2, ' ', false, Json::error_handler_t::replace) << std::endl;
    else
        printText(scheme);
}

// Written by onProbeMessage and read by the wait loop in streamScheme.
struct ProbeState {
    bool opened = false;
    bool closed = false;
};

uint32_t onProbeMessage(mv_conn_t *, mv_listener_t *, const mv_msg_t *msg, void *state)
{
    auto *probe = static_cast<ProbeState *>(state);
    // The flags are set and not cleared again, so an open followed by a close within one pump
    // leaves both true, and the scheme is still asked for.
    probe->opened = probe->opened || msg->type == MV_MSG_OPEN;
    probe->closed = probe->closed || msg->type == MV_MSG_CLOSE;
    return 0;
}

// A listener in probe mode reports the stream's scheme at its open and
// reads no data.
void streamScheme(const CommonOptions &common, const SchemeOptions &options)
{
    // The order of these objects matters: they are destroyed in reverse, so the listener goes
    // before the probe state and the connection it was given.
    Environment environment(common);
    Connection connection(options.url, common);
    ProbeState probe;
    Listener listener(connection, "w6repl://" + options.name, onProbeMessage, &probe);
    listener.open("mode=probe");
    // A steady clock keeps the wait right when the system time is changed.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.waitMs);
    // The message callback sets the flags that end this loop. The deadline is looked at between
    // pumps, so the wait can overrun it by one pump.
    while (!probe.opened && !probe.closed && !stopRequested() && std::chrono::steady_clock::now() < deadline)
        connection.pump(100);
    // Stays null unless the open was seen, and the two checks below rely on that to tell failure
    // from success.
    const mv_scheme_desc_t *scheme = nullptr;
    if (probe.opened)
        check(mv_lsn_getscheme(listener.handle(), &scheme), "the stream's scheme");
    // Tested before the timeout, so that a stream that closed is reported as not found instead of
    // as too slow.
    if (scheme == nullptr && probe.closed)
        throw Failure(kExitNotFound, "the stream " + options.name + " closed without a scheme: is there such a stream?");
    if (scheme == nullptr)
        throw Failure(kExitTimeout,
                      "the stream " + options.name + " reported no scheme within " + std::to_string(options.waitMs) +
                          " ms");
    // Printed before the close, while the listener that supplied the scheme is still open.
    print(options, *scheme);
    mv_lsn_close(listener.handle());
}

void serviceScheme(const CommonOptions &common, const SchemeOptions &options)
{
    Environment environment(common);
    Connection connection(options.url, common);
    Publisher publisher(connection, "w6mq://" + options.name);
    // The publisher is asked at once, with no pump loop, so the --wait option has no effect on
    // services.
    const mv_scheme_desc_t *scheme = publisher.scheme();
    if (scheme == nullptr)
        throw Failure(kExitNotFound, "the service " + options.name + " has no scheme");
    print(options, *scheme);
}

} // namespace

void addSchemeCommand(CLI::App &app, const CommonOptions &common)
{
    // The callback runs when the command line is parsed, after this function has returned. The
    // shared pointer it captures keeps the options alive until then, and CLI11 writes into the
    // same object. `common` is captured by reference, so the caller must keep it alive as long as
    // `app` can be parsed.
    auto options = std::make_shared<SchemeOptions>();
    CLI::App *command = app.add_subcommand("scheme", "show the scheme of a stream or a service");
    command->add_option("URL", options->url, "connection URL (default: MORVA_URL)");
    command->add_option("KIND", options->kind, "stream or service");
    command->add_option("NAME", options->name, "stream or service name");
    // Other values are refused during parsing, which lets print() treat whatever is not json as
    // text.
    command->add_option("--format", options->format, "output")
        ->check(CLI::IsMember({"text", "json"}))
        ->capture_default_str();
    command->add_option("--wait", options->waitMs, "how long a stream may take to report its scheme, in ms")
        ->capture_default_str();
    command->callback([options, &common] {
        // Receives pointers to KIND and NAME along with the URL and may change them, so KIND must
        // not be checked before this call.
        resolveUrl(options->url, {&options->kind, &options->name});
        // Past this check the kind is one of two words, so the else branch below can only mean a
        // service.
        if (options->kind != "stream" && options->kind != "service")
            throw Failure(kExitUsage, "KIND is stream or service, not " + options->kind);
        if (options->kind == "stream")
            streamScheme(common, *options);
        else
            serviceScheme(common, *options);
    });
}

} // namespace morva::cli
