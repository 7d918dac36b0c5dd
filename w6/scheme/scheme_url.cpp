/*
 * Splits a scheme URL by its prefix into a source, a location and a scheme name. The parts are
 * gathered in a local SchemeUrl and moved out at the end, so a refused URL leaves the caller's
 * object as it was.
 */
#include "scheme/scheme_url.h"

#include "scheme/scheme_error.h"
#include "w6sys.h"

namespace w6 {
namespace {

constexpr std::string_view kFilePrefix = "|FILE|";
constexpr std::string_view kRouterPrefix = "|MQ|";

} // namespace

uint32_t parseSchemeUrl(std::string_view url, SchemeUrl &parsed)
{
    SchemeUrl out;
    std::string_view rest;
    if (url.substr(0, kFilePrefix.size()) == kFilePrefix) {
        out.source = SchemeUrl::Source::File;
        rest = url.substr(kFilePrefix.size());
    } else if (url.substr(0, kRouterPrefix.size()) == kRouterPrefix) {
        out.source = SchemeUrl::Source::Router;
        rest = url.substr(kRouterPrefix.size());
    } else {
        return schemeFailure(W6ERR_SCHEME_BAD_URL,
                             "scheme URL '" + std::string(url) + "' is neither |FILE|<path>|<name> nor |MQ|<repository>|<name>");
    }
    // "|FILE|a|b|S" leaves "a|b|S", which splits into location "a|b" and name "S". A bar at 0
    // means an empty location, a bar at the end an empty name.
    size_t bar = rest.rfind('|');
    if (bar == std::string_view::npos || bar == 0 || bar + 1 == rest.size())
        return schemeFailure(W6ERR_SCHEME_BAD_URL,
                             "scheme URL '" + std::string(url) + "' lacks its location or its scheme name");
    out.location = rest.substr(0, bar);
    out.name = rest.substr(bar + 1);
    parsed = std::move(out);
    return W6ERR_OK;
}

} // namespace w6
