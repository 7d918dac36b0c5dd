/*
 * Formats the records and events of a stream into lines and writes them to a file descriptor. The
 * constructor settles the kind of output and parses a template into pieces once; record() then
 * picks the print method by that kind. The print methods append to one shared string stream, which
 * flush() empties and writes out before the call returns. Null indicators are matched to fields by
 * position in the descriptor list, so loops that print values count fields as they go.
 */
#include "record_printer.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "failure.h"

namespace morva::cli {
namespace {

// A field's text, "null" for a null value, "" for an undefined one or a type
// without a text form.
std::string valueText(const mv_field_desc_t &field, const mv_msg_repldata_t &msg, size_t number)
{
    // A field past num_nulls, or a message without indicators, is treated as having a value.
    if (msg.nulls != nullptr && number < msg.num_nulls) {
        if (msg.nulls[number] == MV_NULL_NULL)
            return "null";
        if (msg.nulls[number] == MV_NULL_UNDEFINED)
            return "";
    }
    return fieldText(field, msg.data).value_or("");
}

std::string quotedForText(const std::string &text)
{
    // Empty text is quoted too, so that a field without text shows as name='' rather than a bare
    // name=. Text such as a b becomes 'a b'.
    return text.empty() || text.find_first_of(" '") != std::string::npos ? "'" + text + "'" : text;
}

std::string quotedForCsv(const std::string &text)
{
    // Quotes are added just for the characters that would break a CSV cell, and inner quotes are
    // doubled: a"b becomes "a""b".
    if (text.find_first_of(",\"\n\r") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text) {
        quoted += c;
        if (c == '"')
            quoted += '"';
    }
    return quoted + "\"";
}

// The record's replAct value, the action that made this revision; null for
// a table without one.
Json actionOf(const mv_message_desc_t &message, const mv_msg_repldata_t &msg)
{
    // The value is read straight from the record data; msg.nulls is not consulted here.
    const mv_field_desc_t *field = fieldNamed(message, "replAct");
    return field != nullptr ? fieldJson(*field, msg.data) : Json(nullptr);
}

std::string actionText(const mv_message_desc_t &message, const mv_msg_repldata_t &msg)
{
    Json action = actionOf(message, msg);
    // dump() gives an integer action as plain digits; JSON null becomes empty text, so a template
    // prints nothing there.
    return action.is_null() ? "" : action.dump();
}

} // namespace

RecordPrinter::RecordPrinter(const std::string &format, int fd) : fd_(fd)
{
    // The three fixed words are compared first, and other text counts as a template only if it
    // contains %{, so a format with no placeholder is refused.
    if (format == "text") {
        kind_ = Kind::Text;
    } else if (format == "json") {
        kind_ = Kind::Json;
    } else if (format == "csv") {
        kind_ = Kind::Csv;
    } else if (format.find("%{") != std::string::npos) {
        kind_ = Kind::Template;
        parseTemplate(format);
    } else {
        throw Failure(kExitUsage, "--format: " + format + " is none of text, json, csv or a %{...} template");
    }
}

void RecordPrinter::parseTemplate(const std::string &format)
{
    std::string literal;
    for (size_t at = 0; at < format.size(); ++at) {
        // compare() clamps the length at the end of the string, so a lone % in last place is no
        // overrun. This test comes before the one for %{, so %%{rev} gives the literal text
        // %{rev}.
        if (format.compare(at, 2, "%%") == 0) {
            literal += '%';
            ++at;
            continue;
        }
        if (format.compare(at, 2, "%{") != 0) {
            literal += format[at];
            continue;
        }
        size_t end = format.find('}', at);
        if (end == std::string::npos)
            throw Failure(kExitUsage, "--format: a %{ without its }");
        // In %{rev} at position 0 the brace is at 5, so the name is the 3 characters from position
        // 2.
        std::string name = format.substr(at + 2, end - at - 2);
        // The literal collected so far must go in before the placeholder to keep the order of the
        // template. It may be empty, which prints nothing.
        pieces_.push_back({Piece::Literal, literal});
        literal.clear();
        // For field:price the piece keeps price, the part after the 6 characters of the prefix; a
        // bare field: is refused as unknown.
        if (name == "table")
            pieces_.push_back({Piece::Table, ""});
        else if (name == "rev")
            pieces_.push_back({Piece::Revision, ""});
        else if (name == "action")
            pieces_.push_back({Piece::Action, ""});
        else if (name.rfind("field:", 0) == 0 && name.size() > 6)
            pieces_.push_back({Piece::Field, name.substr(6)});
        else
            throw Failure(kExitUsage, "--format: unknown placeholder %{" + name +
                                          "} (known: table, rev, action, field:NAME)");
        // Leaves `at` on the closing brace, and the loop's increment steps past it.
        at = end;
    }
    pieces_.push_back({Piece::Literal, literal});
}

void RecordPrinter::record(const mv_scheme_desc_t *scheme, const mv_msg_repldata_t &msg)
{
    // A record whose message index is not in the scheme, or that carries no data, is skipped
    // without output.
    const mv_message_desc_t *message = messageAt(scheme, msg.msg_index);
    if (message == nullptr || msg.data == nullptr)
        return;
    switch (kind_) {
    case Kind::Text: printText(*message, msg); break;
    case Kind::Json: printJson(*message, msg); break;
    case Kind::Csv: printCsv(*message, msg); break;
    case Kind::Template: printTemplate(*message, msg); break;
    }
    flush();
}

void RecordPrinter::flush()
{
    // The stream is emptied before the write, so a line whose write fails is not sent again in
    // front of the next one.
    std::string text = out_.str();
    out_.str("");
    for (size_t done = 0; done < text.size();) {
        // write() may take just part of the text, so the loop goes on from `done`; an interrupted
        // call is repeated.
        ssize_t written = ::write(fd_, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        // Taking 0 bytes also counts as a failure, since retrying it could loop forever.
        if (written <= 0)
            throw Failure(kExitOutput,
                          std::string("writing the output: ") + (written < 0 ? std::strerror(errno) : "nothing taken"));
        done += static_cast<size_t>(written);
    }
}

void RecordPrinter::printText(const mv_message_desc_t &message, const mv_msg_repldata_t &msg)
{
    out_ << message.name << ' ' << msg.rev;
    size_t number = 0;
    for (const mv_field_desc_t *field = message.fields; field != nullptr; field = field->next, ++number)
        out_ << ' ' << field->name << '=' << quotedForText(valueText(*field, msg, number));
    out_ << '\n';
}

void RecordPrinter::printJson(const mv_message_desc_t &message, const mv_msg_repldata_t &msg)
{
    Json line = Json::object();
    line["table"] = message.name;
    line["rev"] = msg.rev;
    line["action"] = actionOf(message, msg);
    std::vector<std::string> escaped;
    line["fields"] = recordJson(message, msg.data, msg.nulls, msg.num_nulls, &escaped);
    // The key appears just when some text was escaped, and tells the reader which fields to
    // unescape.
    if (!escaped.empty())
        line["escaped"] = escaped;
    out_ << jsonLine(line) << '\n';
}

void RecordPrinter::printCsv(const mv_message_desc_t &message, const mv_msg_repldata_t &msg)
{
    // insert() reports true the first time a table's name is seen, so its header goes out once,
    // right before its first record. Tables that alternate in the stream share the output, each
    // with its own columns.
    if (csvHeaded_.insert(message.name).second) {
        out_ << "table,rev";
        for (const mv_field_desc_t *field = message.fields; field != nullptr; field = field->next)
            out_ << ',' << quotedForCsv(field->name);
        out_ << '\n';
    }
    out_ << quotedForCsv(message.name) << ',' << msg.rev;
    size_t number = 0;
    for (const mv_field_desc_t *field = message.fields; field != nullptr; field = field->next, ++number)
        out_ << ',' << quotedForCsv(valueText(*field, msg, number));
    out_ << '\n';
}

void RecordPrinter::printTemplate(const mv_message_desc_t &message, const mv_msg_repldata_t &msg)
{
    for (const Piece &piece : pieces_) {
        switch (piece.what) {
        case Piece::Literal: out_ << piece.text; break;
        case Piece::Table: out_ << message.name; break;
        case Piece::Revision: out_ << msg.rev; break;
        case Piece::Action: out_ << actionText(message, msg); break;
        case Piece::Field: {
            // The walk counts the position along with the name, because valueText needs it to find
            // the null indicator. A field that this table lacks prints nothing.
            size_t number = 0;
            const mv_field_desc_t *field = message.fields;
            for (; field != nullptr && piece.text != field->name; field = field->next)
                ++number;
            if (field != nullptr)
                out_ << valueText(*field, msg, number);
            break;
        }
        }
    }
    out_ << '\n';
}

void RecordPrinter::event(const std::string &name, const Json &details)
{
    if (kind_ == Kind::Json) {
        Json line = Json::object();
        line["event"] = name;
        // The details become keys of the line itself, next to "event", rather than a nested
        // object.
        for (const auto &[key, value] : details.items())
            line[key] = value;
        out_ << jsonLine(line) << '\n';
    } else if (kind_ == Kind::Text) {
        out_ << "# " << name;
        // Strings are written without the quotes dump() would put around them; other values appear
        // as JSON.
        for (const auto &[key, value] : details.items())
            out_ << ' ' << key << '=' << (value.is_string() ? value.get<std::string>() : value.dump());
        out_ << '\n';
    } else {
        return;
    }
    flush();
}

} // namespace morva::cli
