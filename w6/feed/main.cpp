// w6feed: makes a nats-server worth inspecting (see feedUsage()).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#include "feed/demo_market.h"
#include "feed/demo_services.h"
#include "feed/event_pacer.h"
#include "feed/feed_options.h"
#include "feed/nats_session.h"
#include "w6sys.h"

namespace {

// The one thing the signal handler shares with the main loop; being atomic, a store made at any
// moment is seen at the loop's next test.
std::atomic<bool> stopping{false};

// Only raises the flag: the last flush and book refresh do I/O, which a signal handler must not
// do, so they run in main() after the loop.
void onSignal(int)
{
    stopping = true;
}

using Clock = std::chrono::steady_clock;

// The longest pause between two slices of a running clearing.
constexpr std::chrono::milliseconds kClearingTurn{5};

// Fractions survive down to the clock's tick, so 0.25 becomes 250 ms; anything finer is cut off
// toward zero.
Clock::duration seconds(double value)
{
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(value));
}

} // namespace

// Returns 2 for wrong arguments, 1 when a start-up step fails, and 0 for the help text or after
// the loop has ended.
int main(int argc, char **argv)
{
    w6::feed::FeedOptions options;
    std::string error;
    if (!w6::feed::parseFeedOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "w6feed: %s\n%s", error.c_str(), w6::feed::feedUsage());
        return 2;
    }
    if (options.help) {
        std::fputs(w6::feed::feedUsage(), stdout);
        return 0;
    }
    // Installed before the slow start-up. A signal during it ends nothing at once: the steps run
    // on, the loop is then skipped, and the closing flush still happens.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);

    // Declared before the market and the services, which get its raw pointers: locals are
    // destroyed in reverse order, so the connection outlives both.
    w6::feed::NatsSession session;
    // The URL may carry a token or a password: it is shown masked.
    const std::string shownUrl = w6::feed::maskedRouterUrls(options.url);
    if (!session.connect(options.url, "w6feed", 10000, options.security)) {
        std::fprintf(stderr, "w6feed: cannot reach the router at %s\n", shownUrl.c_str());
        return 1;
    }
    w6::feed::DemoMarket market(session.connection(), session.jetStream(), options.instruments);
    if (uint32_t code = market.setUp(options.life, options.replicas); code != W6ERR_OK) {
        std::fprintf(stderr, "w6feed: cannot write %s: %s (0x%X)\n", market.troubledStream().c_str(),
                     W6ErrGetDescrStr(code), code);
        return 1;
    }
    if (options.preload != 0) {
        if (uint32_t code = market.preload(options.preload); code != W6ERR_OK) {
            std::fprintf(stderr, "w6feed: preload failed (0x%X)\n", code);
            return 1;
        }
    }
    if (uint32_t code = market.open(); code != W6ERR_OK) {
        std::fprintf(stderr, "w6feed: cannot place the opening orders (0x%X)\n", code);
        return 1;
    }
    // Started after the market is set up, preloaded and opened, so that no request is answered
    // from a half-built one.
    w6::feed::DemoServices services(session.connection(), market);
    if (!services.start()) {
        std::fprintf(stderr, "w6feed: cannot subscribe the services\n");
        return 1;
    }
    // Also when quiet: scripts and tests wait for this line before they
    // talk to the services.
    std::printf("w6feed: life %u, serving %s\n", market.lifeNumber(), shownUrl.c_str());
    // Into a pipe stdout is fully buffered; without the flush a waiting script would not see the
    // line.
    std::fflush(stdout);

    Clock::time_point start = Clock::now();
    w6::feed::EventPacer pacer(options.rate, start);
    // The first turn refreshes the book at once, while the first clearing waits one whole period.
    Clock::time_point nextBook = start;
    Clock::time_point nextClear = start + seconds(options.clearDeletedEvery);
    Clock::time_point nextReport = start + std::chrono::seconds(5);
    uint64_t events = 0;
    uint64_t failures = 0;
    while (!stopping) {
        Clock::time_point now = Clock::now();
        if (options.duration > 0 && now - start >= seconds(options.duration))
            break;
        // The flag is tested between events too, so a long backlog does not delay a stop. A failed
        // step uses up its due event like a good one.
        for (uint64_t due = pacer.due(now); due > 0 && !stopping; --due) {
            if (market.step() == W6ERR_OK)
                ++events;
            else
                ++failures; // the router is away; the event stays queued
        }
        // Neither the book nor the clearing waits for the router here: their
        // writes queue behind the events, and the clearing goes on a slice
        // per turn, so that the events keep their pace.
        if (now >= nextBook) {
            market.startBookRefresh();
            // Counted from this turn, not from the missed time, so late turns do not bunch up:
            // with 2 seconds, a refresh due at 4.0 but run at 4.3 is followed by one at 6.3.
            nextBook = now + seconds(options.bookEvery);
        }
        market.advanceBook();
        if (options.clearDeletedEvery > 0 && now >= nextClear) {
            market.startClearing();
            nextClear = now + seconds(options.clearDeletedEvery);
        }
        // Read before the slice runs, because the sleep below uses it as well: the turn that ends
        // a clearing still takes the short pause.
        bool clearing = market.clearing();
        if (clearing) {
            if (uint32_t code = market.advanceClearing(); code != W6ERR_OK && !options.quiet)
                std::fprintf(stderr, "w6feed: a clearing stopped (0x%X); the next one goes on from there\n", code);
        }
        if (!options.quiet && now >= nextReport) {
            std::printf("w6feed: %llu events, %llu waited for the router\n", static_cast<unsigned long long>(events),
                        static_cast<unsigned long long>(failures));
            std::fflush(stdout);
            nextReport = now + std::chrono::seconds(5);
        }
        // At rate 0 the loop never sleeps. Otherwise it wakes for the nearest of the next event,
        // the next book and the cap, which bounds how late a stop or the end of the duration is
        // noticed. With the next event 50 ms away, it sleeps 50 ms, or 5 ms during a clearing.
        if (options.rate > 0)
            std::this_thread::sleep_until(std::min<Clock::time_point>(
                {pacer.next(), nextBook, now + (clearing ? kClearingTurn : std::chrono::milliseconds(100))}));
    }
    if (uint32_t code = market.flush(10000); code != W6ERR_OK)
        std::fprintf(stderr, "w6feed: events still queued at the end (0x%X)\n", code);
    market.refreshBook();
    return 0;
}
