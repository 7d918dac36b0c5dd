// Helpers shared by the exported functions: the exception barrier and the
// steps that connections, listeners and publishers have in common.
#pragma once

#include <cstdint>
#include <new>

#include "core/environment.h"
#include "core/morva_obj.h"
#include "morva.h"

namespace morva::api {

// Runs one exported operation; no exception leaves the C interface (an
// exhausted resource, or anything else thrown, is MV_ERR_INTERNAL).
template <class Operation>
uint32_t guarded(Operation &&operation) noexcept
{
    try {
        return operation();
    } catch (...) {
        return MV_ERR_INTERNAL;
    }
}

// Runs `done`; when it succeeds, unregisters (a failed unregistration does
// not keep the object alive) and deletes the object.  A failing done is
// returned and the object stays alive and registered, so the client can
// retry.
template <class Handle>
uint32_t destroyObject(Environment &environment, Handle *object, uint32_t (Registry::*leave)(Handle *))
{
    uint32_t code = object->done();
    if (code != MV_ERR_OK)
        return code;
    (environment.registry().*leave)(object);
    delete object;
    return MV_ERR_OK;
}

// The object's own name; MV_ERR_UNSUPPORTED for a record that is not one of
// the library's named objects (a client's own implementation).
template <class Handle>
uint32_t objectName(Handle *object, const char **name)
{
    const auto *named = dynamic_cast<const MorvaObj *>(object);
    if (named == nullptr)
        return MV_ERR_UNSUPPORTED;
    *name = named->name().c_str();
    return MV_ERR_OK;
}

// Writes the registered object or null; null is MV_ERR_INVALIDARGUMENT.
template <class Handle>
uint32_t lookupObject(const char *name, Handle **out, Handle *(Registry::*find)(const std::string &))
{
    if (name == nullptr || out == nullptr)
        return MV_ERR_INVALIDARGUMENT;
    Environment *environment = Environment::current();
    if (environment == nullptr)
        return MV_ERR_INCORRECTSTATE;
    *out = (environment->registry().*find)(name);
    return *out != nullptr ? MV_ERR_OK : MV_ERR_INVALIDARGUMENT;
}

} // namespace morva::api
