// The platform's scheme functions: making, naming and comparing schemes and
// reaching their tables.  Scheme handles may be used from any thread as
// long as one handle is not freed or changed while another thread reads it.
#include <memory>

#include "common/fault_point.h"
#include "mq/router_schemes.h"
#include "scheme/scheme_error.h"
#include "scheme/scheme_handles.h"
#include "scheme/scheme_text.h"
#include "scheme/scheme_url.h"
#include "scheme/text_out.h"
#include "values/call_guard.h"
#include "w6sys.h"

namespace {

// Moves the finished model into a shared, read-only object and wraps it in a new handle, which the
// caller gives back through W6SchemeFreeScheme. `*scheme` is written only after both allocations
// succeeded.
uint32_t handOut(w6::Scheme &&model, W6HSCHEME *scheme)
{
    *scheme = new W6Scheme(std::make_shared<const w6::Scheme>(std::move(model)));
    return W6ERR_OK;
}

} // namespace

extern "C" {

// The parsed URL decides where the scheme text comes from; both ways end in the same text reader
// and in handOut. `conn` and `timeout_ms` matter only for a scheme kept in the router.
W6_API uint32_t W6SchemeCreateSchemeFromUrl(W6HSCHEME *scheme, const char *url, W6HCONN conn,
                                            uint32_t timeout_ms, uint32_t /*flags*/)
{
    W6_FAULT_POINT();
    if (!scheme || !url)
        return W6ERR_INVALID_ARGUMENT;
    return w6::guardedCall([&]() -> uint32_t {
        w6::SchemeUrl parsed;
        if (uint32_t code = w6::parseSchemeUrl(url, parsed); code != W6ERR_OK)
            return code;
        w6::Scheme model;
        if (parsed.source == w6::SchemeUrl::Source::Router) {
            // Kept in the router: the same ini text as a file.
            std::string text;
            // Only the transfer's failure gets its error text here; schemeFromText sets its own
            // when it refuses the content.
            if (uint32_t code = w6::mq::readRouterScheme(conn, parsed.location, parsed.name, timeout_ms, text);
                code != W6ERR_OK)
                return w6::schemeFailure(code, "scheme URL '" + std::string(url) + "': not read from the router");
            if (uint32_t code = w6::schemeFromText(text, parsed.name, model); code != W6ERR_OK)
                return code;
            return handOut(std::move(model), scheme);
        }
        if (uint32_t code = w6::schemeFromFile(parsed.location, parsed.name, model); code != W6ERR_OK)
            return code;
        return handOut(std::move(model), scheme);
    });
}

// `name` may be null: the structure must then hold exactly one scheme.
W6_API uint32_t W6SchemeCreateSchemeFromStruct(W6HSCHEME *scheme, const W6SchemeSection *sections,
                                               const char *name)
{
    W6_FAULT_POINT();
    if (!scheme || !sections)
        return W6ERR_INVALID_ARGUMENT;
    return w6::guardedCall([&]() -> uint32_t {
        w6::Scheme model;
        if (uint32_t code = w6::schemeFromStruct(sections, name, model); code != W6ERR_OK)
            return code;
        return handOut(std::move(model), scheme);
    });
}

// Drops only this handle's share of the model. Table handles made from it hold their own share and
// go on working.
W6_API uint32_t W6SchemeFreeScheme(W6HSCHEME scheme)
{
    W6_FAULT_POINT();
    if (!scheme)
        return W6ERR_INVALID_ARGUMENT;
    delete scheme;
    return W6ERR_OK;
}

W6_API uint32_t W6SchemeGetSchemeName(W6HSCHEME scheme, char *buffer, uint32_t *length)
{
    W6_FAULT_POINT();
    if (!scheme || !length)
        return W6ERR_INVALID_ARGUMENT;
    return w6::copyTextOut(scheme->model->name, buffer, length);
}

// Reads the model this handle holds now, so it sees the last W6SchemeSetLifeNum on the same
// handle.
W6_API uint32_t W6SchemeGetLifeNum(W6HSCHEME scheme, uint32_t *life_number)
{
    W6_FAULT_POINT();
    if (!scheme || !life_number)
        return W6ERR_INVALID_ARGUMENT;
    *life_number = scheme->model->lifeNumber;
    return W6ERR_OK;
}

// Gives this handle a changed copy of the model. Table handles made earlier keep the model they
// were made with, and so the old life number.
W6_API uint32_t W6SchemeSetLifeNum(W6HSCHEME scheme, uint32_t life_number)
{
    W6_FAULT_POINT();
    if (!scheme)
        return W6ERR_INVALID_ARGUMENT;
    return w6::guardedCall([&]() -> uint32_t {
        // Models are shared read-only with table handles and other schemes:
        // change a copy.
        auto changed = std::make_shared<w6::Scheme>(*scheme->model);
        changed->lifeNumber = life_number;
        // The handle switches over only once the copy is complete; if copying throws, it still
        // holds the old model.
        scheme->model = std::move(changed);
        return W6ERR_OK;
    });
}

// Answers 1 or 0 rather than an error code, so 0 also stands for a null handle, even when both are
// null.
W6_API int W6SchemeEqualSchemesEx(W6HSCHEME a, W6HSCHEME b, uint32_t level)
{
    W6_FAULT_POINT_ANSWER(0);
    if (!a || !b)
        return 0;
    return w6::equalSchemes(*a->model, *b->model, level) ? 1 : 0;
}

W6_API uint32_t W6SchemeGetTableCount(W6HSCHEME scheme, uint32_t *count)
{
    W6_FAULT_POINT();
    if (!scheme || !count)
        return W6ERR_INVALID_ARGUMENT;
    *count = static_cast<uint32_t>(scheme->model->tables.size());
    return W6ERR_OK;
}

// The index counts from 0 in the order the scheme lists its tables. The null checks must stay in
// front, as the range check reads through `scheme`. Each call makes a new handle, to be freed with
// W6SchemeFreeTableScheme.
W6_API uint32_t W6SchemeGetTableByIndex(W6HSCHEME scheme, uint32_t index, W6HTABLE *table)
{
    W6_FAULT_POINT();
    if (!scheme || !table || index >= scheme->model->tables.size())
        return W6ERR_INVALID_ARGUMENT;
    return w6::guardedCall([&]() -> uint32_t {
        *table = new W6Table(scheme->model, index);
        return W6ERR_OK;
    });
}

W6_API uint32_t W6SchemeGetTableByName(W6HSCHEME scheme, const char *name, W6HTABLE *table)
{
    W6_FAULT_POINT();
    if (!scheme || !name || !table)
        return W6ERR_INVALID_ARGUMENT;
    const w6::Scheme &model = *scheme->model;
    // `found` points into the model's own table vector, which is why subtracting the vector's
    // start below gives the index: the third table gives 2.
    const w6::SchemeTable *found = model.findTable(name);
    if (!found)
        return W6ERR_SCHEME_NO_TABLE;
    return w6::guardedCall([&]() -> uint32_t {
        *table = new W6Table(scheme->model, static_cast<size_t>(found - model.tables.data()));
        return W6ERR_OK;
    });
}

// Frees the handle and its share of the model; the model itself goes when the last handle that
// holds it is freed.
W6_API uint32_t W6SchemeFreeTableScheme(W6HTABLE table)
{
    W6_FAULT_POINT();
    if (!table)
        return W6ERR_INVALID_ARGUMENT;
    delete table;
    return W6ERR_OK;
}

} // extern "C"
