// History files of the tool, which a user may have edited or which another
// program may have written: read, an entry moved to the top, written back,
// and read again to the same lines.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "params/historyfile.h"
#include "support/scratch_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const fuzzing::ScratchFile file("history.txt");
    FuzzedDataProvider input(data, size);
    std::string entry = input.ConsumeRandomLengthString(32);
    file.write(input.ConsumeRemainingBytesAsString());

    std::vector<std::string> lines = glintor::LoadHistoryFile(file.path());
    // An entry holding a line break cannot come back as one line.
    bool oneLine = entry.find_first_of("\r\n") == std::string::npos;
    if (oneLine)
        glintor::PromoteHistoryEntry(lines, entry);
    glintor::SaveHistoryFile(file.path(), lines);
    if (glintor::LoadHistoryFile(file.path()) != lines)
        std::abort();
    return 0;
}
