/*
 * Passes resume bytes and their text form straight to the shared base64 functions, adding no check
 * of its own.
 */
#include "replication/resume_text.h"

#include "base64.h"

namespace morva {

std::string encodeResumeText(const uint8_t *data, size_t size)
{
    return common::encodeBase64(data, size);
}

bool decodeResumeText(const std::string &text, std::vector<uint8_t> &out)
{
    return common::decodeBase64(text, out);
}

} // namespace morva
