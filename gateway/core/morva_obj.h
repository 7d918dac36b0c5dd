// Base of every library object: its own name, its public handle and its
// class log.
#pragma once

#include <cstdint>
#include <string>

#include "core/class_log.h"
#include "core/object_url.h"

namespace morva {

class MorvaObj : public ClassLog {
public:
    // `handle` is the object's public record (what the client holds), shown
    // in every log line.
    MorvaObj(const char *category, const void *handle) : ClassLog(category), handle_(handle) {}

    // Empty unless the object's init takes it from the URL key `name`; a
    // name the registry generates is not copied here.
    const std::string &name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    const void *handle() const { return handle_; }

protected:
    // Parses the URL given to init: false, with "init: parseurl failed."
    // logged, when there is none or it does not parse; else its key "name",
    // when given, names the object.
    bool parseInitUrl(const char *url, ObjectUrl &parsed);

    // What an init wants of its URL besides parsing: the class's scheme and,
    // unless `hostEmpty` is null, a host part; each refusal is logged with
    // the class's own text.
    struct InitUrlRule {
        const char *scheme;
        const char *hostEmpty;
        const char *wrongScheme;
    };
    // parseInitUrl, then the rule: MV_ERR_INVALIDARGUMENT for a URL that
    // does not parse or lacks its host part, MV_ERR_UNSUPPORTED for another
    // scheme, else MV_ERR_OK.
    uint32_t parseInitUrl(const char *url, const InitUrlRule &rule, ObjectUrl &parsed);

    const void *logHandle() const override { return handle_; }
    const std::string &logName() const override { return name_; }

private:
    const void *handle_;
    std::string name_;
};

} // namespace morva
