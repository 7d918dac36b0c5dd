/*
 * Counts each refusal but builds the reason text only for the first.
 */
#include "repl/refused_input.h"

namespace w6::repl {

void RefusedInput::refuse(uint64_t sequence, std::string_view why)
{
    if (count_++ == 0)
        first_ = "message " + std::to_string(sequence) + ": " + std::string(why);
}

} // namespace w6::repl
