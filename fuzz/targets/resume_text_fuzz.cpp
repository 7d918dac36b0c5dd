// The resume state text a client hands back at open: whatever it holds, the
// decoder refuses or decodes, and what it decodes encodes back to bytes that
// decode the same.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "replication/resume_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text(reinterpret_cast<const char *>(data), size);
    std::vector<uint8_t> bytes;
    if (morva::decodeResumeText(text, bytes)) {
        std::string again = morva::encodeResumeText(bytes.data(), bytes.size());
        std::vector<uint8_t> back;
        if (!morva::decodeResumeText(again, back) || back != bytes)
            std::abort();
    }
    // Any bytes must survive the way out and back in.
    std::string encoded = morva::encodeResumeText(data, size);
    std::vector<uint8_t> decoded;
    if (!morva::decodeResumeText(encoded, decoded) || decoded != std::vector<uint8_t>(data, data + size))
        std::abort();
    return 0;
}
