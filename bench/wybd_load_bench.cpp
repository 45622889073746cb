// Many management clients at once, with and without slow connections
// beside them: 64 clients (by default) connect together, log in, send 200
// controller commands each (cache information, one after the other) and
// log out; the second run keeps 35 slow connections open meanwhile (20
// that say nothing, 10 that stop halfway through their first message, 5
// that send a byte a second). The daemon runs with its product limits.
// The clients start a millisecond apart: started all in the same instant,
// most of them would find the listener's queue (its backlog of 10) full
// and retry their connection a second later, in both runs alike, and the
// second of retries would hide what the slow connections cost.
// Prints how long the clients took and fails (exit status 1) when one of
// them did not finish or when their median with the slow connections is
// more than twice the median without.
//
//     wybd_load_bench [clients [requests]]
#include "daemon_thread.h"
#include "slow_peers.h"
#include "wire_client.h"
#include "wrapped_accounts.h"
#include "wybd_bench_client.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Run {
    int finished = 0;
    std::vector<double> seconds;  // of the clients that finished, sorted
    double wall = 0;

    double at(double fraction) const {
        if (seconds.empty()) return 0;
        return seconds[std::min(seconds.size() - 1, static_cast<std::size_t>(fraction * seconds.size()))];
    }
};

// One client: connect, login, the requests, logout. Its time in seconds, or -1.
double oneClient(std::uint16_t port, int requests) {
    const auto begin = Clock::now();
    WireClient c;
    if (!c.connect(port) || c.login(accounts::kAlice, accounts::kAlicePassword) != 0) return -1;
    const wire::Message request = cacheInformation(c.session());
    wire::Message reply;
    for (int r = 0; r < requests; ++r)
        if (!c.send(request) || !c.receive(reply, 60000) || reply.result() != 0) return -1;
    c.exchange(wire::simple(wire::Logout, c.session()));
    return std::chrono::duration<double>(Clock::now() - begin).count();
}

Run load(std::uint16_t port, int clients, int requests) {
    std::vector<double> times(static_cast<std::size_t>(clients), -1);
    std::vector<std::thread> threads;
    const auto begin = Clock::now();
    for (int i = 0; i < clients; ++i) {
        threads.emplace_back([&, i] { times[static_cast<std::size_t>(i)] = oneClient(port, requests); });
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (std::thread& t : threads) t.join();
    Run run;
    run.wall = std::chrono::duration<double>(Clock::now() - begin).count();
    for (const double t : times)
        if (t >= 0) run.seconds.push_back(t);
    run.finished = static_cast<int>(run.seconds.size());
    std::sort(run.seconds.begin(), run.seconds.end());
    return run;
}

void report(const char* what, const Run& run, int clients) {
    std::printf("%-28s %d/%d finished, median %.3f s, 90th %.3f s, slowest %.3f s, all in %.3f s\n", what,
                run.finished, clients, run.at(0.5), run.at(0.9), run.seconds.empty() ? 0 : run.seconds.back(),
                run.wall);
}

}  // namespace

int main(int argc, char** argv) {
    if (!benchAccounts(argv)) return 1;
    const int clients = argc > 1 ? std::max(1, std::atoi(argv[1])) : 64;
    const int requests = argc > 2 ? std::max(1, std::atoi(argv[2])) : 200;

    DaemonThread daemon("user alice access full\n", kServerLimits);
    if (!daemon.started()) {
        std::fprintf(stderr, "the daemon did not start:\n%s", daemon.log().all().c_str());
        return 1;
    }
    std::printf("%d clients x %d requests\n", clients, requests);
    const Run alone = load(daemon.port(), clients, requests);
    report("without slow connections:", alone, clients);

    SlowPeers idle(daemon.port(), Misbehaviour::Idle, 20);
    SlowPeers half(daemon.port(), Misbehaviour::HalfSent, 10);
    SlowPeers trickling(daemon.port(), Misbehaviour::Trickling, 5, std::chrono::milliseconds(1000));
    if (!idle.connected() || !half.connected() || !trickling.connected()) {
        std::fprintf(stderr, "the slow connections could not all be made\n");
        return 1;
    }
    const Run among = load(daemon.port(), clients, requests);
    report("with 35 slow connections:", among, clients);
    std::printf("slow connections still open at the end: %d of 35\n",
                idle.stillOpen() + half.stillOpen() + trickling.stillOpen());

    const double ratio = alone.at(0.5) > 0 ? among.at(0.5) / alone.at(0.5) : 0;
    std::printf("median with / without: %.2f (at most 2)\n", ratio);
    const bool good = alone.finished == clients && among.finished == clients && ratio <= 2.0;
    std::printf("%s\n", good ? "PASS" : "FAIL");
    return good ? 0 : 1;
}
