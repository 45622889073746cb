// Cost of one controller command through the access library and the
// emulated controller, when no other process changes the emulator's state.
#include <krxlib/krxcommand.h>
#include <krxlib/krxtransport.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string g_stateDir;

// The command and its 36-byte answer buffer are set up once, outside the loop, so the measured
// time is that of krxSendCommand alone.
void BM_CacheInformation(benchmark::State& state) {
    std::uint8_t answer[36] = {};
    krxCommand command;
    command.opcode = 0x04;
    command.data = answer;
    command.length = sizeof answer;
    command.dataBack = true;
    for (auto _ : state) {
        const krxStatus status = krxSendCommand(0, command);
        if (status != 0) {
            // SkipWithError does not leave the loop by itself, so the break is needed to stop
            // sending after a failure.
            state.SkipWithError("command failed");
            break;
        }
        benchmark::DoNotOptimize(answer);
    }
}
BENCHMARK(BM_CacheInformation)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer to a
    // literal.
    char dir[] = "/tmp/krxbench.XXXXXX";
    if (!mkdtemp(dir)) return 1;
    g_stateDir = dir;
    const std::string stateFile = g_stateDir + "/state.json";
    // Set before krxOpen, so that the variable already names this run's own state file when the
    // controller is opened.
    setenv("RQDX_DRIVER", stateFile.c_str(), 1);
    if (krxOpen(0) != 0) {
        std::fprintf(stderr, "cannot open the emulated controller\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    krxClose();
    std::filesystem::remove_all(g_stateDir);
    return 0;
}
