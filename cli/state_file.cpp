/*
 * Reads, checks and writes the position from which a stream can be continued. Reading loads the
 * whole file within a size limit, tells the two forms apart by the first line, and takes the newer
 * form line by line into a ResumeState. openSettings() then turns that state into settings for the
 * listener. Problems with the input are usage failures, while a file that cannot be written is a
 * run failure.
 */
#include "state_file.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "failure.h"
#include "small_file.h"

namespace morva::cli {
namespace {

constexpr const char *kHeader = "morva-state 1";
constexpr size_t kSizeLimit = 1 << 20;

// A resume state text is one word of base64; a `;` would end the setting.
bool usableStateText(const std::string &text)
{
    return !text.empty() && text.find_first_of("; \t") == std::string::npos;
}

std::string fileText(const std::string &path)
{
    std::string text;
    switch (common::readSmallFile(path, kSizeLimit, text)) {
    case common::SmallFileRead::Unreadable:
        throw Failure(kExitUsage, "--from-state: cannot read " + path);
    case common::SmallFileRead::TooLarge:
        throw Failure(kExitUsage, "--from-state: " + path + " is larger than " + std::to_string(kSizeLimit) +
                                      " bytes: not a resume state");
    case common::SmallFileRead::Ok:
        break;
    }
    if (text.find('\0') != std::string::npos)
        throw Failure(kExitUsage, "--from-state: " + path + " holds zero bytes: not a resume state");
    return text;
}

// Accepts one key with exactly its values. The extractions also fail on a number that does not
// fit, and an unknown key leaves `parsed` false. A repeated key overwrites the earlier value.
void parseLine(const std::string &line, const std::string &path, ResumeState &state)
{
    std::istringstream words(line);
    std::string key;
    words >> key;
    bool parsed = false;
    if (key == "stream") {
        parsed = static_cast<bool>(words >> state.stream);
    } else if (key == "lifenum") {
        parsed = static_cast<bool>(words >> state.lifeNumber);
    } else if (key == "replstate") {
        parsed = static_cast<bool>(words >> state.replstate) && usableStateText(state.replstate);
    } else if (key == "last") {
        std::string table;
        int64_t revision = 0;
        // The table name later becomes part of a `rev.NAME=N` item, where either character would
        // change how the item is split.
        parsed = static_cast<bool>(words >> table >> revision) && table.find_first_of(";=") == std::string::npos;
        state.lastRevisions[table] = revision;
    }
    std::string extra;
    if (!parsed || words >> extra)
        throw Failure(kExitUsage, "--from-state: " + path + " has a line that is not a resume state: " + line);
}

} // namespace

std::string ResumeState::openSettings() const
{
    // The listener's own state wins over the revisions, and the two are not combined.
    if (!replstate.empty())
        return "replstate=" + replstate;
    std::string settings;
    // Stored revisions are those already written, so reading starts one later: a at 4 and b at 9
    // give `rev.a=5;rev.b=10`.
    for (const auto &[table, revision] : lastRevisions)
        settings += (settings.empty() ? "" : ";") + ("rev." + table + "=" + std::to_string(revision + 1));
    return settings;
}

ResumeState readStateFile(const std::string &path, const std::string &stream)
{
    std::istringstream lines(fileText(path));
    std::string first;
    std::getline(lines, first);
    // Lets the first line match even when the file has CRLF line ends or trailing spaces.
    while (!first.empty() && (first.back() == '\r' || first.back() == ' '))
        first.pop_back();
    ResumeState state;
    // Without the header the file must be a single word, taken as the listener's state. It names
    // no stream, so the comparison with `stream` below is skipped.
    if (first != kHeader) {
        std::string more;
        if (!usableStateText(first) || (lines >> more))
            throw Failure(kExitUsage, "--from-state: " + path + " holds no resume state");
        state.replstate = first;
        return state;
    }
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            parseLine(line, path, state);
    if (state.stream.empty())
        throw Failure(kExitUsage, "--from-state: " + path + " names no stream");
    if (state.stream != stream)
        throw Failure(kExitUsage, "--from-state: " + path + " is the state of the stream " + state.stream +
                                      ", not of " + stream);
    // A header and a stream name alone would silently start from the beginning, so they are
    // refused.
    if (state.replstate.empty() && state.lastRevisions.empty())
        throw Failure(kExitUsage, "--from-state: " + path + " holds no position");
    return state;
}

void writeStateFile(const std::string &path, const ResumeState &state)
{
    // Kept in the target's directory, so the rename stays within one file system and can replace
    // the old file in one step.
    std::string partial = path + ".partial";
    {
        std::ofstream out(partial, std::ios::trunc);
        out << kHeader << '\n' << "stream " << state.stream << '\n';
        if (state.lifeNumber != 0)
            out << "lifenum " << state.lifeNumber << '\n';
        if (!state.replstate.empty())
            out << "replstate " << state.replstate << '\n';
        for (const auto &[table, revision] : state.lastRevisions)
            out << "last " << table << ' ' << revision << '\n';
        // A stream keeps its error state, so this one test also catches a failed open or any
        // earlier write. The block then closes the file before it is renamed.
        if (!out.flush())
            throw Failure(kExitFailed, "--save-state: cannot write " + partial);
    }
    std::error_code error;
    std::filesystem::rename(partial, path, error);
    if (error)
        throw Failure(kExitFailed, "--save-state: cannot rename " + partial + " to " + path + ": " + error.message());
}

} // namespace morva::cli
