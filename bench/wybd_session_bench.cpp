// The daemon's request round trip against a bare loopback echo of the same
// message size, in the same run: a client logs in once, then sends
// controller commands (cache information) one after the other and waits
// for each reply; the echo answers the same bytes without looking at them.
#include "daemon_thread.h"
#include "server_protocol.h"
#include "wire_client.h"
#include "wrapped_accounts.h"
#include "wybd_bench_client.h"

#include <krxlib/krxdriverport.h>
#include <rqdx/le_bytes.h>
#include <rqdx/rqdx_driver.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Answers every message with its own bytes, as fast as loopback TCP allows.
class Echo {
public:
    Echo() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in any{};
        any.sin_family = AF_INET;
        any.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof any;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&any), sizeof any);
        ::listen(listener_, 1);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&any), &length);
        port_ = ntohs(any.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~Echo() {
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        thread_.join();
    }
    std::uint16_t port() const { return port_; }

private:
    // Blocking reads of exactly the message's size and one write back: the
    // least a server can do per message.
    void serve() {
        const int peer = ::accept(listener_, nullptr, nullptr);
        if (peer < 0) return;
        std::vector<std::uint8_t> bytes(cacheInformation(0).bytes.size());
        for (;;) {
            std::size_t got = 0;
            while (got < bytes.size()) {
                const ssize_t r = ::recv(peer, bytes.data() + got, bytes.size() - got, 0);
                if (r <= 0) break;
                got += static_cast<std::size_t>(r);
            }
            if (got < bytes.size() || ::send(peer, bytes.data(), bytes.size(), MSG_NOSIGNAL) < 0) break;
        }
        ::close(peer);
    }
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::thread thread_;
};

void roundTrips(benchmark::State& state, WireClient& client, const wire::Message& request) {
    wire::Message reply;
    for (auto _ : state) {
        if (!client.send(request) || !client.receive(reply)) {
            state.SkipWithError("the exchange failed");
            break;
        }
        benchmark::DoNotOptimize(reply.bytes.data());
    }
    state.counters["bytes"] = static_cast<double>(request.bytes.size());
}

void BM_DaemonRequest(benchmark::State& state) {
    DaemonThread daemon("user alice access full\n");
    WireClient client;
    if (!daemon.started() || !client.connect(daemon.port()) ||
        client.login(accounts::kAlice, accounts::kAlicePassword) != 0) {
        state.SkipWithError("the daemon did not start or refused the login");
        return;
    }
    const wire::Message request = cacheInformation(client.session());
    roundTrips(state, client, request);
    client.exchange(wire::simple(wire::Logout, client.session()));
}

// A driver that answers at once, from memory: what the daemon itself adds
// to the echo, without the emulated controller's state file.
int instantOpen(const char*, int) { return 1000; }
int instantIoctl(int, unsigned long request, void* record) {
    auto* bytes = static_cast<std::uint8_t*>(record);
    if (request == rqdx::kIoctlCommand) le::put16(bytes, rqdx::cmd::kStatus, rqdx::cmd::kStatusSuccess);
    if (request == rqdx::kIoctlDriverVersion || request == rqdx::kIoctlControllerCount) le::put32(bytes, 0, 1);
    return 0;
}
int instantClose(int) { return 0; }
constexpr krxDriverPort kInstantDriver{instantOpen, instantIoctl, instantClose};

void BM_DaemonRequestInstantDriver(benchmark::State& state) {
    const krxDriverPort* previous = krxSetDriverPort(&kInstantDriver);
    BM_DaemonRequest(state);
    krxSetDriverPort(previous);
}

void BM_LoopbackEcho(benchmark::State& state) {
    Echo echo;
    WireClient client;
    if (!client.connect(echo.port())) {
        state.SkipWithError("no echo");
        return;
    }
    roundTrips(state, client, cacheInformation(0));
    client.close();
}

// The daemon's own share of a round trip: one message through the handler
// and the emulated controller, without the network.
void BM_HandleRequest(benchmark::State& state) {
    DaemonThread daemon("target 127.0.0.1\n");  // started, without a listener
    server_connection connection;
    connection.link.socket = 5;
    connection.loggedIn = 1;
    connection.access = kAccessFull;
    const wire::Message request = cacheInformation(5);
    wire::Message message = request;
    taskel_buffer buffer;
    for (auto _ : state) {
        message.bytes = request.bytes;
        buffer.data = message.bytes.data();
        buffer.capacity = buffer.used = message.bytes.size();
        if (server_handle_request(&connection, &buffer) != kRequestGoOn || message.result() != 0) {
            state.SkipWithError("the request failed");
            break;
        }
    }
    connection.link.socket = -1;
}

BENCHMARK(BM_HandleRequest)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_LoopbackEcho)->Repetitions(5)->ReportAggregatesOnly(true)->UseRealTime();
BENCHMARK(BM_DaemonRequest)->Repetitions(5)->ReportAggregatesOnly(true)->UseRealTime();
BENCHMARK(BM_DaemonRequestInstantDriver)->Repetitions(5)->ReportAggregatesOnly(true)->UseRealTime();

// Prints the daemon's median round trip as a multiple of the echo's.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.aggregate_name == "median") medians_[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto daemon = medians_.find("BM_DaemonRequest");
        const auto echo = medians_.find("BM_LoopbackEcho");
        const auto instant = medians_.find("BM_DaemonRequestInstantDriver");
        if (echo == medians_.end() || echo->second <= 0) return;
        if (daemon != medians_.end())
            std::printf("daemon round trip / loopback echo: %.2f (target at most 1.5)\n", daemon->second / echo->second);
        if (instant != medians_.end())
            std::printf("the same without the emulated controller: %.2f\n", instant->second / echo->second);
    }

private:
    std::map<std::string, double> medians_;
};

}  // namespace

int main(int argc, char** argv) {
    if (!benchAccounts(argv)) return 1;
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
