/*
 * Keeps a history list as a text file with one entry per line, the preferred entry first.
 * Promoting and removing change only the lines in memory, and the caller saves them; marking
 * loads, moves and saves in one call. Entries are matched with SameText throughout. Failed saves
 * throw HistoryWriteError, while a file that can't be opened for reading gives an empty list.
 */
#include "historyfile.h"

#include "paramstrings.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

namespace glintor {
namespace {

struct FileCloser {
    // Ignores the result of fclose, which is why SaveHistoryFile closes the file itself when all
    // went well.
    void operator()(std::FILE *file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

[[noreturn]] void failWrite(const std::string &path, int error)
{
    throw HistoryWriteError("Cannot create file \"" + path + "\". " + std::strerror(error));
}

} // namespace

std::vector<std::string> LoadHistoryFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        // Takes CR LF, a lone LF and a lone CR as line ends. In a, CR, LF, b the break is found at
        // 1, pos becomes 2 and then skips the LF to 3. Blank lines are kept as empty entries, but
        // a break at the end of the file adds none.
        const size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string::npos) {
            lines.push_back(text.substr(pos));
            break;
        }
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 1;
        if (text[end] == '\r' && pos < text.size() && text[pos] == '\n')
            ++pos;
    }
    return lines;
}

bool PromoteHistoryEntry(std::vector<std::string> &lines, const std::string &entry)
{
    if (entry.empty())
        return false;
    const auto found = std::find_if(lines.begin(), lines.end(),
                                    [&](const std::string &line) { return SameText(line, entry); });
    // An entry already in front keeps its stored spelling; one moved up from below takes the
    // spelling passed in.
    if (found != lines.end() && found == lines.begin())
        return true;
    if (found != lines.end())
        lines.erase(found);
    lines.insert(lines.begin(), entry);
    return true;
}

bool RemoveHistoryEntry(std::vector<std::string> &lines, const std::string &entry)
{
    const auto found = std::find_if(lines.begin(), lines.end(),
                                    [&](const std::string &line) { return SameText(line, entry); });
    if (found == lines.end())
        return false;
    lines.erase(found);
    return true;
}

// Moves an entry that worked to the front and one that failed to the end, keeping its stored
// spelling. An entry not in the file is not added.
void MarkHistoryEntry(const std::string &path, const std::string &entry, bool worked)
{
    std::vector<std::string> lines = LoadHistoryFile(path);
    const auto found = std::find_if(lines.begin(), lines.end(),
                                    [&](const std::string &line) { return SameText(line, entry); });
    if (found == lines.end())
        return;
    // Copied first, because erasing destroys the line that found points to.
    const std::string kept = *found;
    // An entry already where it belongs leaves the file unwritten.
    const bool atPlace = worked ? found == lines.begin() : found + 1 == lines.end();
    if (atPlace)
        return;
    lines.erase(found);
    lines.insert(worked ? lines.begin() : lines.end(), kept);
    SaveHistoryFile(path, lines);
}

void SaveHistoryFile(const std::string &path, const std::vector<std::string> &lines)
{
    // The lines go to a temporary file that replaces the real one only when complete, so a failed
    // write leaves the old history as it was.
    const std::string temporary = path + ".tmp";
    {
        FilePtr out(std::fopen(temporary.c_str(), "wb"));
        if (!out)
            failWrite(path, errno);
        for (const std::string &line : lines) {
            if (std::fwrite(line.data(), 1, line.size(), out.get()) != line.size() ||
                std::fwrite("\r\n", 1, 2, out.get()) != 2) {
                // Kept at once, since closing and removing the file may overwrite errno.
                const int error = errno;
                out.reset();
                std::remove(temporary.c_str());
                failWrite(path, error);
            }
        }
        // Buffered data may reach the disk only now, so a full disk can first show here. Releasing
        // the pointer keeps FileCloser from closing the file a second time.
        const int closed = std::fclose(out.release());
        if (closed != 0) {
            const int error = errno;
            std::remove(temporary.c_str());
            failWrite(path, error);
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        std::remove(temporary.c_str());
        failWrite(path, error);
    }
}

} // namespace glintor
