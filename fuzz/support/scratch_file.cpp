/*
 * Gives a fuzz process a private temporary folder with one file path in it, rewritten by each
 * write and removed with the object.
 */
#include "support/scratch_file.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fuzzing {

ScratchFile::ScratchFile(std::string_view name)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "morva-fuzz-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so pattern then holds the real folder name.
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    folder_ = pattern;
    path_ = folder_ + "/" + std::string(name);
}

ScratchFile::~ScratchFile()
{
    // Taking an error code keeps remove_all from throwing filesystem errors out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

void ScratchFile::write(std::string_view content) const
{
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) {
        std::perror(path_.c_str());
        std::abort();
    }
}

} // namespace fuzzing
