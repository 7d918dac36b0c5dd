// morva config: values of the library's configuration store, loaded from
// the platform ini (--ini) and from ini files named here.
#include <iostream>
#include <vector>

#include "commands.h"
#include "failure.h"
#include "record_format.h"

namespace morva::cli {
namespace {

// Prints one configuration value, or the entries of a pattern, as key=value text or as JSON lines.
// Both subcommands fill one shared ConfigOptions and follow the same order: set up the
// environment, load the --file inis, then ask the library, so the answer can draw on those files.
// get reads a single value into a buffer that grows on demand, while browse leaves the printing to
// a callback that also counts what it printed. A key or pattern that yields nothing ends as
// kExitNotFound.
struct ConfigOptions {
    std::vector<std::string> files;
    std::string format = "text";
    std::string key;
    std::string pattern;
    std::string fallback;
    bool hasFallback = false;
};

void printEntry(const ConfigOptions &options, const std::string &key, const std::string &value)
{
    // JSON strings have to be valid UTF-8, so other bytes go through escapedText first; text
    // output writes the value as it came.
    if (options.format == "json")
        std::cout << jsonLine(Json{{"key", key}, {"value", validUtf8(value) ? value : escapedText(value)}}) << '\n';
    else
        std::cout << key << '=' << value << '\n';
}

void loadFiles(const ConfigOptions &options)
{
    for (const std::string &file : options.files) {
        uint32_t code = mv_configure(("w6ini://;file=" + file).c_str());
        if (code != MV_ERR_OK)
            throw Failure(kExitNotFound, "--file " + file + ": " + resultText(code));
    }
}

// Reading the configuration is one library call that may take long (a deep
// ${} expansion): Ctrl+C ends the process at once.
void get(const CommonOptions &common, const ConfigOptions &options)
{
    Environment environment(common, false);
    loadFiles(options);
    // Null stands for "no fallback". An empty --default is a non-null empty text, which is why
    // hasFallback is kept apart from the string.
    const char *fallback = options.hasFallback ? options.fallback.c_str() : nullptr;
    std::vector<char> value(256);
    auto size = static_cast<uint32_t>(value.size());
    uint32_t code = mv_config_getdefault(options.key.c_str(), value.data(), &size, fallback);
    // size goes in as the capacity and is relied on to come back as the length needed: a value
    // needing 300 bytes fails the 256-byte try, the buffer grows to 300 and the call is repeated.
    if (code == MV_ERR_BUFFERTOOSMALL) {
        value.resize(size);
        code = mv_config_getdefault(options.key.c_str(), value.data(), &size, fallback);
    }
    // Must come before check, which would turn this code into kExitFailed.
    if (code == MV_ERR_INVALIDARGUMENT)
        throw Failure(kExitNotFound, "no configuration key " + options.key);
    check(code, "reading " + options.key);
    printEntry(options, options.key, value.data());
}

struct BrowseState {
    const ConfigOptions *options;
    size_t entries = 0;
};

uint32_t onEntry(const char *, const char *key, const char *value, void *state)
{
    auto *browse = static_cast<BrowseState *>(state);
    printEntry(*browse->options, key != nullptr ? key : "", value != nullptr ? value : "");
    ++browse->entries;
    return 0;
}

void browse(const CommonOptions &common, const ConfigOptions &options)
{
    Environment environment(common, false);
    loadFiles(options);
    BrowseState state{&options};
    uint32_t code = mv_config_browse(options.pattern.c_str(), onEntry, &state);
    std::cout.flush();
    // Looked at before the code, so check below judges a browse that has printed at least one
    // entry.
    if (state.entries == 0)
        throw Failure(kExitNotFound, "no configuration key matches " + options.pattern);
    check(code, "browsing " + options.pattern);
}

} // namespace

void addConfigCommand(CLI::App &app, const CommonOptions &common)
{
    // The callbacks run inside app.parse, after this function has returned, so they share
    // ownership of the options that CLI11 writes into.
    auto options = std::make_shared<ConfigOptions>();
    CLI::App *command = app.add_subcommand("config", "read the configuration: one key, or the keys of a pattern");
    command->require_subcommand(1);
    command->add_option("--file", options->files, "load this ini file too (repeatable)");
    command->add_option("--format", options->format, "output")
        ->check(CLI::IsMember({"text", "json"}))
        ->capture_default_str();

    CLI::App *getCommand = command->add_subcommand("get", "the raw value of section.key");
    getCommand->add_option("KEY", options->key, "section.key")->required();
    getCommand->add_option("--default", options->fallback, "value for a missing key");
    getCommand->callback([options, &common, getCommand] {
        options->hasFallback = getCommand->count("--default") > 0;
        get(common, *options);
    });

    CLI::App *browseCommand =
        command->add_subcommand("browse", "the keys of a pattern (sec.*, sec.*.) with ${references} expanded, or one key (sec.key) as it is");
    browseCommand->add_option("PATTERN", options->pattern, "section.key, section.* or section.*.")->required();
    browseCommand->callback([options, &common] { browse(common, *options); });
}

} // namespace morva::cli
