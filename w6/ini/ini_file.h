// One ini file as read from disk: sections in file order, each with its keys
// in file order.  Immutable after loading, so it may be shared between
// threads without a lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace w6 {

class IniFile {
public:
    struct Section {
        std::string name;
        // A key may stand more than once; every occurrence is kept in order.
        std::vector<std::pair<std::string, std::string>> keys;
    };

    // Reads the file; W6ERR_OK, or W6ERR_INI_FILE when it cannot be read.
    static uint32_t load(const std::string &path, std::shared_ptr<const IniFile> &out);
    // Reads ini text (used by load, and by tests).
    static IniFile parse(const std::string &text, const std::string &path = std::string());

    const std::string &path() const { return path_; }
    // Directory of the file, with its trailing '/'; empty for a bare name.
    std::string directory() const;
    const std::vector<Section> &sections() const { return sections_; }
    // Null when there is no such section (names compare exactly).
    const Section *section(const std::string &name) const;
    // The first value of the key; null when absent.
    const std::string *value(const std::string &section, const std::string &key) const;

private:
    Section *findSection(const std::string &name);

    std::string path_;
    std::vector<Section> sections_;
};

} // namespace w6
