/*
 * Points descriptor 2 at a temporary file and reads the output back through a separate stream. The
 * constructor keeps a duplicate of the old descriptor, which the destructor restores before
 * deleting the file. mark() records the file's current length, and text() reads from there on.
 */
#include "connection/stderr_capture.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace repl_test {

StderrCapture::StderrCapture()
{
    char pattern[] = "/tmp/morva-stderr-XXXXXX";
    int fd = mkstemp(pattern);
    if (fd < 0)
        return;
    path_ = pattern;
    // Text still buffered belongs to the old target, so it must leave before the switch.
    std::fflush(stderr);
    saved_ = dup(2);
    dup2(fd, 2);
    ::close(fd);
}

StderrCapture::~StderrCapture()
{
    if (saved_ < 0)
        return;
    std::fflush(stderr);
    dup2(saved_, 2);
    ::close(saved_);
    std::remove(path_.c_str());
}

void StderrCapture::mark()
{
    std::fflush(stderr);
    std::ifstream in(path_, std::ios::ate);
    start_ = in ? static_cast<std::streamoff>(in.tellg()) : 0;
}

std::string StderrCapture::text() const
{
    std::fflush(stderr);
    std::ifstream in(path_);
    in.seekg(start_);
    std::stringstream window;
    window << in.rdbuf();
    return window.str();
}

} // namespace repl_test
