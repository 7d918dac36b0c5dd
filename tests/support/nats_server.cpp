/*
 * Runs one nats-server process on a port and store directory of its own and queries it over
 * short-lived client connections. start() goes through launch() to spawn(), which forks and
 * executes the server, and to waitAnswering(), which polls answers() until JetStream replies, the
 * process dies or time runs out. These methods share pid_, which is above zero while there is a
 * child to reap and -1 otherwise; launching and signalling both check it first. started_ records
 * that the server has answered once, after which start() no longer changes the port.
 */
#include "support/nats_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include <nats/nats.h>

namespace morva::test {
namespace {

std::string makeStoreDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "w6-nats-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr)
        throw std::runtime_error("cannot make a store directory");
    return buffer.data();
}

} // namespace

uint16_t freeLoopbackPort()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        throw std::runtime_error("socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port, and getsockname then tells which one. The socket
    // is closed on return, so the port is not reserved for the caller.
    address.sin_port = 0;
    socklen_t size = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr *>(&address), size) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) != 0) {
        close(fd);
        throw std::runtime_error("no free port");
    }
    close(fd);
    return ntohs(address.sin_port);
}

void pauseBriefly()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

NatsServer::NatsServer() : port_(freeLoopbackPort()), storeDir_(makeStoreDir()) {}

NatsServer::NatsServer(std::string token) : NatsServer()
{
    token_ = std::move(token);
}

NatsServer::~NatsServer()
{
    // The server has to be gone first, or it could write to the store while the directory is being
    // removed.
    kill();
    std::error_code ignored;
    std::filesystem::remove_all(storeDir_, ignored);
}

std::string NatsServer::url() const
{
    return "nats://127.0.0.1:" + std::to_string(port_);
}

std::string NatsServer::connectString(const std::string &appName) const
{
    return "appName=" + appName + ";host=127.0.0.1;port=" + std::to_string(port_) +
           ";timeout=5000;localTimeout=500;";
}

std::string NatsServer::logText() const
{
    std::ifstream in(storeDir_ + "/server.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

natsConnection *NatsServer::connectOnce() const
{
    natsConnection *nc = nullptr;
    natsOptions *options = nullptr;
    if (natsOptions_Create(&options) != NATS_OK)
        return nullptr;
    natsOptions_SetURL(options, url().c_str());
    natsOptions_SetTimeout(options, 500);
    natsOptions_SetAllowReconnect(options, false);
    if (!token_.empty())
        natsOptions_SetToken(options, token_.c_str());
    if (natsConnection_Connect(&nc, options) != NATS_OK)
        nc = nullptr;
    natsOptions_Destroy(options);
    return nc;
}

bool NatsServer::answers() const
{
    natsConnection *nc = connectOnce();
    if (nc == nullptr)
        return false;
    bool up = false;
    jsCtx *js = nullptr;
    jsAccountInfo *info = nullptr;
    jsErrCode jerr = static_cast<jsErrCode>(0);
    jsOptions jsOpts;
    jsOptions_Init(&jsOpts);
    jsOpts.Wait = 1000;
    // A plain connection can succeed before JetStream is ready, so only an account reply counts as
    // up.
    if (natsConnection_JetStream(&js, nc, &jsOpts) == NATS_OK && js_GetAccountInfo(&info, js, &jsOpts, &jerr) == NATS_OK) {
        up = true;
        jsAccountInfo_Destroy(info);
    }
    jsCtx_Destroy(js);
    natsConnection_Destroy(nc);
    return up;
}

uint64_t NatsServer::lastSequence(const std::string &stream) const
{
    natsConnection *nc = connectOnce();
    if (nc == nullptr)
        return 0;
    uint64_t last = 0;
    jsCtx *js = nullptr;
    jsStreamInfo *info = nullptr;
    jsErrCode jerr = static_cast<jsErrCode>(0);
    if (natsConnection_JetStream(&js, nc, nullptr) == NATS_OK &&
        js_GetStreamInfo(&info, js, stream.c_str(), nullptr, &jerr) == NATS_OK) {
        last = info->State.LastSeq;
        jsStreamInfo_Destroy(info);
    }
    jsCtx_Destroy(js);
    natsConnection_Destroy(nc);
    return last;
}

bool NatsServer::start(std::chrono::milliseconds wait)
{
    // A port found free can be taken by a parallel test before the server
    // binds it; a first start then moves to another port.  A restart keeps
    // its port, as clients look for the server there.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (launch(wait))
            return true;
        // A process still alive here was merely too slow, and the next launch() would take its pid
        // for success. Only a server that died, or was never forked, before its first answer gets
        // a new port.
        if (started_ || pid_ > 0)
            return false;
        port_ = freeLoopbackPort();
    }
    return false;
}

bool NatsServer::launch(std::chrono::milliseconds wait)
{
    if (pid_ > 0)
        return true;
    return spawn() && waitAnswering(wait);
}

// True means only that the fork worked or a process was already there. If nats-server cannot be
// executed, the child exits with 127 and waitAnswering() finds it dead.
bool NatsServer::spawn()
{
    if (pid_ > 0)
        return true;
    std::string port = std::to_string(port_);
    std::string store = storeDir_ + "/js";
    std::string log = storeDir_ + "/server.log";
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        // The server must not outlive a test that crashes.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, the signal would never come, so the child
        // checks that its parent is still the one that forked it. Linux ties the signal to the
        // forking thread, so spawn() belongs on a thread that lives as long as the server is
        // needed.
        if (getppid() != parent)
            _exit(1);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<const char *> args = {"nats-server", "-js", "-a", "127.0.0.1", "-p", port.c_str(),
                                          "-sd", store.c_str(), "-l", log.c_str()};
        if (!token_.empty()) {
            args.push_back("--auth");
            args.push_back(token_.c_str());
        }
        for (const std::string &arg : extra_)
            args.push_back(arg.c_str());
        args.push_back(nullptr);
        execvp("nats-server", const_cast<char *const *>(args.data()));
        _exit(127);
    }
    pid_ = pid;
    return true;
}

bool NatsServer::waitAnswering(std::chrono::milliseconds wait)
{
    auto deadline = std::chrono::steady_clock::now() + wait;
    while (pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
        if (answers()) {
            started_ = true;
            return true;
        }
        int status = 0;
        // Reaping the child and resetting pid_ is what lets start() tell a dead server from a slow
        // one, which keeps its pid_ after the timeout.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1; // it died (port taken?)
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

void NatsServer::kill()
{
    end(SIGKILL);
}

void NatsServer::freeze()
{
    if (pid_ > 0)
        ::kill(pid_, SIGSTOP);
}

void NatsServer::resume()
{
    if (pid_ > 0)
        ::kill(pid_, SIGCONT);
}

void NatsServer::stop()
{
    end(SIGTERM);
}

void NatsServer::end(int signal)
{
    if (pid_ <= 0)
        return;
    ::kill(pid_, signal);
    int status = 0;
    // Waiting for the exit means the old process has let go of its port and store before a
    // restart. SIGKILL also ends a frozen process, so kill() and the destructor need no resume()
    // first.
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

} // namespace morva::test
