/*
 * Plays a NATS router on a loopback port just far enough to keep a client waiting in its connect.
 * The constructor opens the listener and starts one thread, which greets each client it accepts,
 * keeps the socket open and, if a delay was given, later sends a single PONG. The test's thread
 * learns of progress through atomic flags, and the destructor stops the thread before the listener
 * is closed.
 */
#include "security/silent_router.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace security_test {

SilentRouter::SilentRouter(std::optional<std::chrono::milliseconds> answerAfter) : answerAfter_(answerAfter)
{
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // The address was zeroed, so its port is 0 and the kernel picks a free one; getsockname then
    // reads back which.
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr *>(&address), size) != 0 ||
        listen(listener_, 8) != 0 || getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &size) != 0) {
        if (listener_ >= 0)
            close(listener_);
        // With -1 here listening() is false, no thread starts and the destructor has nothing to
        // join or close.
        listener_ = -1;
        return;
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
}

SilentRouter::~SilentRouter()
{
    // The thread polls the listener until it sees this flag, so the join has to come before the
    // close.
    stopping_ = true;
    if (thread_.joinable())
        thread_.join();
    if (listener_ >= 0)
        close(listener_);
}

void SilentRouter::serve()
{
    static const char kInfo[] = "INFO {\"server_id\":\"silent\",\"version\":\"2.9.0\",\"proto\":1,"
                                "\"max_payload\":1048576}\r\n";
    struct Client {
        int fd;
        std::chrono::steady_clock::time_point greetedAt;
        bool answered;
    };
    std::vector<Client> clients; // kept open
    while (!stopping_) {
        if (answerAfter_) {
            for (Client &client : clients) {
                // With a delay of 1500 ms, a client greeted at 0 is skipped until 1500 and
                // answered on the first pass after that.
                if (client.answered || std::chrono::steady_clock::now() - client.greetedAt < *answerAfter_)
                    continue;
                // The client's CONNECT and PING wait unread; one PONG lets
                // its connect finish.
                client.answered = true;
                if (send(client.fd, "PONG\r\n", 6, MSG_NOSIGNAL) == 6)
                    answered_ = true;
            }
        }
        pollfd waiting{listener_, POLLIN, 0};
        // The 50 ms limit lets the loop notice a stop or a due answer when nobody connects.
        if (poll(&waiting, 1, 50) <= 0)
            continue;
        int client = accept(listener_, nullptr, nullptr);
        if (client < 0)
            continue;
        if (send(client, kInfo, std::strlen(kInfo), MSG_NOSIGNAL) > 0)
            greeted_ = true;
        clients.push_back({client, std::chrono::steady_clock::now(), false});
    }
    for (const Client &client : clients)
        close(client.fd);
}

} // namespace security_test
