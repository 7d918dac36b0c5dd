/*
 * Sets up the process for the library and owns the handles of a router session. Declared in the
 * order environment, connection, listener or publisher, the objects are destroyed in reverse, so
 * each handle goes before the one it was made from. Library codes that mean failure become Failure
 * exceptions. Ctrl+C only raises a flag, which the waiting loops poll between short sleeps or
 * receives. Messages for the operator use a descriptor of their own, so they still arrive when
 * stderr is redirected.
 */
#include "session.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "failure.h"
#include "router_probe.h"
#include "secrets.h"

namespace morva::cli {
namespace {

// Written inside a signal handler, so it has the one plain type that C++ lets a handler set
// without a race.
volatile std::sig_atomic_t stopSignal = 0;
int operatorFd = STDERR_FILENO; // the terminal's stderr, also under --log FILE

void onStopSignal(int)
{
    stopSignal = 1;
}

// Moves the library's stderr lines into the file; the operator keeps a copy
// of the original stderr for the tool's own messages.
void redirectLibraryLog(const std::string &path)
{
    int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (file < 0)
        throw Failure(kExitUsage, "--log: cannot open " + path + " for writing");
    // The copy must be taken before dup2 replaces descriptor 2. Asking for 3 or higher keeps it
    // off the standard descriptors, and close-on-exec keeps it out of programs started later.
    operatorFd = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (operatorFd < 0 || ::dup2(file, STDERR_FILENO) < 0) {
        ::close(file);
        // Without this a failed copy would leave -1 here, and the message about this very failure
        // could not be written.
        operatorFd = STDERR_FILENO;
        throw Failure(kExitFailed, "--log: cannot redirect the library's log");
    }
    ::close(file);
}

} // namespace

void tellOperator(const std::string &text)
{
    std::string line = "morva: " + text + "\n";
    // The write below bypasses stdio, so buffered stderr text goes out first to keep the lines in
    // order.
    std::fflush(stderr);
    if (::write(operatorFd, line.data(), line.size()) < 0)
        return; // nowhere left to tell
}

bool stopRequested()
{
    return stopSignal != 0;
}

Environment::Environment(const CommonOptions &options, bool catchStop)
{
    // The library writes its lines to stderr; without --log they are not
    // wanted there.
    if (options.log != "std")
        redirectLibraryLog(options.log.empty() ? "/dev/null" : options.log);
    // The setting is the same with or without --log, because the redirection above already decided
    // where stderr leads. It has to come first, or lines logged while opening would reach the
    // terminal.
    std::string settings = "log=std";
    if (!options.ini.empty())
        settings += ";ini=" + options.ini;
    std::signal(SIGPIPE, SIG_IGN);
    if (catchStop) {
        std::signal(SIGINT, onStopSignal);
        std::signal(SIGTERM, onStopSignal);
    }
    check(mv_env_open(settings.c_str()), "opening the library's environment");
}

Environment::~Environment()
{
    mv_env_close();
}

// Shifts the arguments by one when the URL was left out. For `stream DEMO`, `first` arrives as
// DEMO and the stream name empty; `first` becomes the value of MORVA_URL, the stream name becomes
// DEMO, and nothing is left over.
void resolveUrl(std::string &first, const std::vector<std::string *> &later, std::vector<std::string> *rest)
{
    if (first.find("://") == std::string::npos) {
        const char *fromEnvironment = std::getenv("MORVA_URL");
        if (fromEnvironment == nullptr || *fromEnvironment == '\0')
            throw Failure(kExitUsage, "no router URL: give one as the first argument or set MORVA_URL");
        std::string carried = first;
        first = fromEnvironment;
        // Each swap drops the carried value into the next argument and picks up what stood there,
        // so the last value ends in `carried`.
        for (std::string *next : later)
            std::swap(carried, *next);
        if (!carried.empty() && rest == nullptr)
            throw Failure(kExitUsage, "too many arguments, or a URL without \"://\": " + carried);
        if (!carried.empty())
            rest->insert(rest->begin(), carried);
    }
    // Checked on both paths, as a URL given alone leaves the later arguments empty too.
    for (const std::string *argument : later)
        if (argument->empty())
            throw Failure(kExitUsage, "an argument is missing; see --help");
}

Connection::Connection(const std::string &url, const CommonOptions &options, bool wait)
    : printableUrl_(maskedUrl(url))
{
    std::string credentials = credentialSettings(options.user, options.passwordFile);
    uint32_t code = mv_conn_new(common::withAppName(url, "morva").c_str(), &conn_);
    if (code != MV_ERR_OK) {
        conn_ = nullptr;
        throw Failure(code == MV_ERR_UNSUPPORTED || code == MV_ERR_INVALIDARGUMENT ? kExitUsage : kExitFailed,
                      "connection URL " + printableUrl_ + ": " + resultText(code));
    }
    // A constructor that throws runs no destructor.
    try {
        // The credentials go in with the open and not in the URL, so the messages built from the
        // URL do not hold them.
        if (code = mv_conn_open(conn_, credentials.c_str()); code != MV_ERR_OK)
            failed("connecting to " + printableUrl_, code);
        if (wait)
            waitActive(options.connectTimeoutMs);
    } catch (...) {
        mv_conn_close(conn_);
        mv_conn_destroy(conn_);
        throw;
    }
}

Connection::~Connection()
{
    if (conn_ == nullptr)
        return;
    mv_conn_close(conn_);
    mv_conn_destroy(conn_);
}

// Tries a plain connect first, so a router that is away is reported as such whatever the code
// says. MV_ERR_OK as `code` means that the state showed an error and there is no code to put into
// words.
void Connection::failed(const std::string &what, uint32_t code) const
{
    // The library's code alone may not tell a router that is not there from
    // one that refused us; whether anything takes a TCP connection does.
    std::optional<std::string> silence = noServiceAnswers(printableUrl_);
    if (silence)
        throw Failure(kExitFailed, what + ": no service answers (" + *silence + ")");
    std::string cause = code == MV_ERR_OK ? "the connection failed" : resultText(code);
    // The library gives this one code for several refusals of a router that
    // is there; it logs which.
    if (code == MV_ERR_INVALIDARGUMENT || code == MV_ERR_OK)
        cause += ": something answers there but refused us (a login, TLS, or no router; --log std tells which)";
    throw Failure(code == MV_ERR_TIMEOUT ? kExitTimeout : kExitFailed, what + ": " + cause);
}

void Connection::pump(uint32_t timeoutMs)
{
    uint32_t code = mv_conn_process(conn_, timeoutMs, 0);
    // A time-out only means that nothing arrived in time, so it is not an error here.
    if (code != MV_ERR_TIMEOUT)
        check(code, "receiving from the router");
}

uint32_t Connection::state() const
{
    uint32_t state = MV_STATE_CLOSED;
    check(mv_conn_getstate(conn_, &state), "connection state");
    return state;
}

// The state is looked at before the deadline, so a connection that is already active succeeds even
// with a time-out of 0. Receiving in slices of 50 ms lets a stop or the deadline be noticed soon.
void Connection::waitActive(uint32_t timeoutMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        uint32_t now = state();
        if (now == MV_STATE_ACTIVE)
            return;
        if (now == MV_STATE_ERROR)
            failed("the connection to " + printableUrl_ + " failed", MV_ERR_OK);
        if (stopRequested())
            throw Failure(kExitFailed, "stopped before the connection came up");
        if (std::chrono::steady_clock::now() >= deadline) {
            if (std::optional<std::string> silence = noServiceAnswers(printableUrl_))
                throw Failure(kExitFailed, "no service answers at " + printableUrl_ + " (" + *silence + ")");
            throw Failure(kExitTimeout, "the connection to " + printableUrl_ + " did not come up within " +
                                            std::to_string(timeoutMs) + " ms");
        }
        pump(50);
    }
}

void pauseUnlessStopped(uint32_t delayMs)
{
    // Short naps instead of one long sleep, because the handler only sets a flag and need not wake
    // a sleeper. The steady clock ignores changes of the system time.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs);
    while (!stopRequested() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

uint32_t Backoff::next()
{
    // The lower bound lifts the initial 0 to 500; further calls give 1000, 2000 and then 2000
    // again.
    delayMs_ = std::clamp<uint32_t>(delayMs_ * 2, 500, 2000);
    return delayMs_;
}

// Only creates the listener; open() is separate so that the caller can work out the settings in
// between.
Listener::Listener(const Connection &connection, const std::string &url, mv_callback_t callback, void *userData)
    : url_(url)
{
    if (uint32_t code = mv_lsn_new(connection.handle(), url.c_str(), callback, userData, &listener_);
        code != MV_ERR_OK) {
        listener_ = nullptr;
        check(code, "listener " + url);
    }
}

Listener::~Listener()
{
    if (listener_ != nullptr)
        mv_lsn_destroy(listener_);
}

void Listener::open(const std::string &settings)
{
    check(mv_lsn_open(listener_, settings.c_str()), "opening " + url_);
}

Publisher::Publisher(const Connection &connection, const std::string &url)
{
    if (uint32_t code = mv_pub_new(connection.handle(), url.c_str(), &publisher_); code != MV_ERR_OK) {
        publisher_ = nullptr;
        check(code, "publisher " + url);
    }
    // The destructor does not run when the constructor throws, so the publisher is destroyed here.
    try {
        check(mv_pub_open(publisher_, nullptr), "opening " + url);
    } catch (...) {
        mv_pub_destroy(publisher_);
        throw;
    }
}

Publisher::~Publisher()
{
    mv_pub_destroy(publisher_);
}

const mv_scheme_desc_t *Publisher::scheme() const
{
    const mv_scheme_desc_t *scheme = nullptr;
    check(mv_pub_getscheme(publisher_, &scheme), "the service's scheme");
    return scheme;
}

} // namespace morva::cli
