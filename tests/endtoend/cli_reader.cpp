/*
 * Each poll takes up the program's stdout and stderr where the last one stopped and feeds every
 * readable JSON line to both the stream tables and the order book, which each skip what does not
 * concern them.
 */
#include "endtoend/cli_reader.h"

namespace endtoend {

CliReader::CliReader(const std::string &program, const std::vector<std::string> &args) : program_(program, args) {}

void CliReader::poll()
{
    program_.poll();
    const auto &out = program_.out();
    for (; outRead_ < out.size(); ++outRead_) {
        lastOutput_ = out[outRead_].seen;
        // With exceptions off, a broken line comes back as a discarded value and is counted.
        nlohmann::json line = nlohmann::json::parse(out[outRead_].text, nullptr, false);
        if (line.is_discarded()) {
            ++unreadable_;
            continue;
        }
        if (line.contains("fields")) // a record; events carry no fields
            records_.add(out[outRead_].seen);
        if (line.is_object() && line.value("event", "") == "open")
            ++opens_;
        stream_.apply(line);
        book_.apply(line);
    }
    const auto &err = program_.err();
    for (; errRead_ < err.size(); ++errRead_)
        if (err[errRead_].text.find(" is down") != std::string::npos)
            downs_.add(err[errRead_].seen);
}

} // namespace endtoend
