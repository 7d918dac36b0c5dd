// A file of the fuzz process's own, for parsers that read only from a path.
// Each target process makes its own folder under the temporary directory and
// removes it at exit, so parallel runs never share a file.
#pragma once

#include <string>
#include <string_view>

namespace fuzzing {

class ScratchFile {
public:
    // `name` is the file's name inside the process's folder.
    explicit ScratchFile(std::string_view name);
    ~ScratchFile();
    ScratchFile(const ScratchFile &) = delete;
    ScratchFile &operator=(const ScratchFile &) = delete;

    const std::string &path() const { return path_; }
    // Replaces the file's content; aborts when it cannot (no run is valid then).
    void write(std::string_view content) const;

private:
    std::string folder_;
    std::string path_;
};

} // namespace fuzzing
