// Scheme URLs: "|FILE|<path>|<scheme name>" for a scheme file and
// "|MQ|<repository>|<name>" for a scheme kept in the router.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace w6 {

struct SchemeUrl {
    enum class Source : uint8_t { File, Router };
    Source source = Source::File;
    std::string location; // the file path, or the repository
    std::string name;     // the scheme's name
};

// Splits a URL; the name is what follows the last "|", so a path may itself
// contain "|".  W6ERR_SCHEME_BAD_URL (with lastSchemeError()) for any other
// form, an empty location or an empty name.
uint32_t parseSchemeUrl(std::string_view url, SchemeUrl &parsed);

} // namespace w6
