#include "ini/ini_file.h"

#include <fstream>
#include <sstream>
#include <utility>

#include "common/ini_lines.h"
#include "w6sys.h"

namespace w6 {
namespace {

constexpr std::string_view kBlanks = " \t\r\n\f\v";

std::string trim(std::string_view text)
{
    return std::string(trimmedOf(text, kBlanks));
}

} // namespace

uint32_t IniFile::load(const std::string &path, std::shared_ptr<const IniFile> &out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return W6ERR_INI_FILE;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad())
        return W6ERR_INI_FILE;
    out = std::make_shared<const IniFile>(parse(text.str(), path));
    return W6ERR_OK;
}

// Lines are "[section]", "key=value", comments starting with ';' or '#', or
// blank.  Names and values are trimmed; a value keeps everything else,
// ';' included, because values such as "MYREPO;extra" are settings texts.
// Keys before the first section and lines without '=' carry nothing and are
// skipped.  A section that appears again continues the first one.
IniFile IniFile::parse(const std::string &text, const std::string &path)
{
    IniFile ini;
    ini.path_ = path;
    Section *current = nullptr;
    forEachIniLine(text, kBlanks, [&](size_t, std::string_view content) {
        if (content[0] == '[') {
            size_t close = content.find(']');
            if (close == std::string_view::npos) {
                current = nullptr;
                return true;
            }
            std::string name = trim(content.substr(1, close - 1));
            current = ini.findSection(name);
            if (current == nullptr) {
                ini.sections_.push_back(Section{name, {}});
                current = &ini.sections_.back();
            }
            return true;
        }
        size_t equals = content.find('=');
        if (current != nullptr && equals != std::string_view::npos)
            current->keys.emplace_back(trim(content.substr(0, equals)), trim(content.substr(equals + 1)));
        return true;
    });
    return ini;
}

std::string IniFile::directory() const
{
    size_t slash = path_.rfind('/');
    return slash == std::string::npos ? std::string() : path_.substr(0, slash + 1);
}

IniFile::Section *IniFile::findSection(const std::string &name)
{
    return const_cast<Section *>(std::as_const(*this).section(name));
}

const IniFile::Section *IniFile::section(const std::string &name) const
{
    for (const Section &section : sections_)
        if (section.name == name)
            return &section;
    return nullptr;
}

const std::string *IniFile::value(const std::string &sectionName, const std::string &key) const
{
    const Section *found = section(sectionName);
    if (found == nullptr)
        return nullptr;
    for (const auto &entry : found->keys)
        if (entry.first == key)
            return &entry.second;
    return nullptr;
}

} // namespace w6
