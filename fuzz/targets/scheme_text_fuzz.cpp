// Scheme texts of the platform as scheme files and the router's bucket hold
// them, and scheme URLs.  A text taken whole must write back to a text that
// reads to the same scheme.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "scheme/scheme_text.h"
#include "scheme/scheme_url.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string_view text(reinterpret_cast<const char *>(data), size);
    w6::SchemeUrl url;
    w6::parseSchemeUrl(text, url);

    // The name is the first dbscheme of the text, when there is one, so that
    // mutations of a real scheme file keep reaching its tables.
    std::string name = "DEMO";
    if (size_t at = text.find("[dbscheme:"); at != std::string_view::npos) {
        size_t end = text.find(']', at);
        if (end != std::string_view::npos)
            name = std::string(text.substr(at + 10, end - at - 10));
    }
    w6::Scheme scheme;
    if (w6::schemeFromText(text, name, scheme) != W6ERR_OK)
        return 0;
    std::string written;
    if (w6::schemeToText(scheme, written) != W6ERR_OK)
        return 0; // a model the text form cannot carry is refused, with a reason
    w6::Scheme again;
    if (w6::schemeFromText(written, scheme.name, again) != W6ERR_OK || !(again == scheme))
        std::abort();
    return 0;
}
