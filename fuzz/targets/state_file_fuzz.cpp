// Resume state files of `morva stream`, which an operator may have edited or
// another program written: read for a stream, refused with a message or
// taken; what is taken is sound, and written back it reads the same.
#include <cstdint>
#include <cstdlib>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "failure.h"
#include "state_file.h"
#include "support/scratch_file.h"

namespace {

bool sameState(const morva::cli::ResumeState &a, const morva::cli::ResumeState &b)
{
    return a.stream == b.stream && a.lifeNumber == b.lifeNumber && a.replstate == b.replstate &&
           a.lastRevisions == b.lastRevisions;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const fuzzing::ScratchFile file("state");
    static const fuzzing::ScratchFile copy("state.copy");
    FuzzedDataProvider input(data, size);
    std::string stream = input.ConsumeRandomLengthString(16);
    file.write(input.ConsumeRemainingBytesAsString());

    morva::cli::ResumeState state;
    try {
        state = morva::cli::readStateFile(file.path(), stream);
    } catch (const morva::cli::Failure &failure) {
        if (failure.code() != morva::cli::kExitUsage || std::string(failure.what()).empty())
            std::abort();
        return 0;
    }
    // A taken state belongs to the stream asked for (or, in the older form,
    // names none), and its settings hold no separator that would let it
    // add a setting of its own.
    if (!state.stream.empty() && state.stream != stream)
        std::abort();
    if (state.replstate.empty() && state.lastRevisions.empty())
        std::abort();
    if (state.replstate.find(';') != std::string::npos)
        std::abort();
    for (const auto &[table, revision] : state.lastRevisions) {
        if (table.empty() || table.find_first_of(";=") != std::string::npos)
            std::abort();
    }
    if (state.stream.empty())
        return 0;
    morva::cli::writeStateFile(copy.path(), state);
    if (!sameState(morva::cli::readStateFile(copy.path(), stream), state))
        std::abort();
    return 0;
}
