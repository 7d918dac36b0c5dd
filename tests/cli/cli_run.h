// Runs the morva tool as a child process with its standard output and
// error kept apart, and the fixture every command-line test starts from: a
// nats-server and, where wanted, the demo feed.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/feed_process.h"
#include "support/nats_server.h"

namespace cli_test {

struct Outcome {
    int exitCode = -1; // -1 when it did not end by itself in time
    std::string out;
    std::string err;
};

// One run of morva; killed when it outlives `timeout`.
class CliRun {
public:
    CliRun();
    ~CliRun();
    CliRun(const CliRun &) = delete;
    CliRun &operator=(const CliRun &) = delete;

    void start(const std::vector<std::string> &args);
    // Runs a /bin/sh script instead, for what only a shell sets up (a
    // limit, an ignored signal, a pipe); MORVA names the tool in it.
    void startShell(const std::string &script);
    // Sends SIGINT, as Ctrl+C does.
    void interrupt();
    Outcome wait(std::chrono::seconds timeout = std::chrono::seconds(60));
    // What it printed to stdout and stderr so far.
    std::string outSoFar() const;
    std::string errSoFar() const;

private:
    std::string outPath_;
    std::string errPath_;
    pid_t pid_ = -1;
};

Outcome runCli(const std::vector<std::string> &args);
Outcome runShell(const std::string &script);

// The environment variable set for the life of the object (the tool
// inherits it), and then removed.
class ScopedEnv {
public:
    ScopedEnv(const std::string &name, const std::string &value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    std::string name_;
};

// A file in the temporary folder, removed with the object.
class TempFile {
public:
    explicit TempFile(const std::string &text = "");
    ~TempFile();
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;
    const std::string &path() const { return path_; }
    std::string text() const;

private:
    std::string path_;
};

// Every line of the text as a JSON value; a line that does not parse fails
// the test.
std::vector<nlohmann::json> jsonLines(const std::string &text);
std::vector<std::string> lines(const std::string &text);

class CliTest : public ::testing::Test {
protected:
    void startRouter();
    void startFeed();
    std::string url() const;

    morva::test::NatsServer server_;
    morva::test::FeedProcess feed_;
};

} // namespace cli_test
