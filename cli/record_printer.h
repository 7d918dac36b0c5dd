// Prints the records and events of a stream in the format the operator
// chose: text, JSON lines, CSV, or a template line.
#pragma once

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "record_format.h"

namespace morva::cli {

class RecordPrinter {
public:
    // `format` is "text", "json", "csv" or a template such as
    // "%{table} %{rev} %{action} %{field:price}" ("%%" is a percent sign).
    // Throws Failure(kExitUsage) for a template with an unknown placeholder.
    // Lines go to the file descriptor `fd` with write(2), unbuffered.
    RecordPrinter(const std::string &format, int fd);

    // Each line is written at once; a line that could not be written whole
    // throws Failure(kExitOutput), and a line that returned counts as
    // written.
    void record(const mv_scheme_desc_t *scheme, const mv_msg_repldata_t &msg);
    // An event of the stream ("open", "online", ...) with its details; CSV
    // and template output leave events out.
    void event(const std::string &name, const Json &details = Json::object());

private:
    enum class Kind { Text, Json, Csv, Template };
    struct Piece {
        enum { Literal, Table, Revision, Action, Field } what;
        std::string text; // the literal, or the field's name
    };

    void parseTemplate(const std::string &format);
    void flush();
    void printText(const mv_message_desc_t &message, const mv_msg_repldata_t &msg);
    void printJson(const mv_message_desc_t &message, const mv_msg_repldata_t &msg);
    void printCsv(const mv_message_desc_t &message, const mv_msg_repldata_t &msg);
    void printTemplate(const mv_message_desc_t &message, const mv_msg_repldata_t &msg);

    Kind kind_;
    int fd_;
    std::ostringstream out_; // the line being made
    std::vector<Piece> pieces_;
    std::set<std::string> csvHeaded_; // tables whose CSV header line is out
};

} // namespace morva::cli
