// Base of every library object: its own name, its public handle and its
// class log.
#pragma once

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

    const void *logHandle() const override { return handle_; }
    const std::string &logName() const override { return name_; }

private:
    const void *handle_;
    std::string name_;
};

} // namespace morva
