// Throughput of storing a 64 MiB project (command 6) through the real app on a simulated
// board, and of copying the same bytes through a pipe. Exits 1 when the store reaches less
// than half the pipe's throughput.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "counter_reporter.h"
#include "pcpeer.h"
#include "prjbuild.h"
#include "test_board.h"

namespace {

constexpr size_t kProjectSize = 64 << 20;
constexpr size_t kPiece = 2 << 20;

const prjbuild::Bytes& Project() {
    static const prjbuild::Bytes file = [] {
        prjbuild::Project p;
        prjbuild::ParamFields fields;
        fields.deviceName = "BENCH";
        fields.opNames = "Program";
        p.param = prjbuild::MakeParam(fields);
        p.buffers.push_back(prjbuild::Pattern(kProjectSize - kPrjSectionsOffset, 5));
        return prjbuild::Build(p);
    }();
    return file;
}

void BM_PipeCopy(benchmark::State& state) {
    const prjbuild::Bytes& data = Project();
    for (auto _ : state) {
        int fds[2];
        if (pipe(fds) != 0) std::abort();
        const pid_t reader = fork();
        if (reader == 0) {
            close(fds[1]);
            static uint8_t sink[kPiece];
            while (read(fds[0], sink, sizeof sink) > 0) {
            }
            _exit(0);
        }
        close(fds[0]);
        for (size_t at = 0; at < data.size();) {
            const ssize_t n = write(fds[1], data.data() + at, std::min(kPiece, data.size() - at));
            if (n <= 0) std::abort();
            at += size_t(n);
        }
        close(fds[1]);
        waitpid(reader, nullptr, 0);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

class BenchBoard {
  public:
    BenchBoard() {
        pid_ = fork();
        if (pid_ == 0) {
            setenv("BOARD_SIM_ROOT", box_.Root().c_str(), 1);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            execl(APP_PATH, "app", nullptr);
            _exit(127);
        }
        peer_.emplace(box_.Root());
        peer_->SendCommand(1, 1, 1);
        for (int i = 0; i < 6; ++i) peer_->ReceiveRecord(5000);
    }
    ~BenchBoard() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    bool Store(const prjbuild::Bytes& data) {
        peer_->SendCommand(6, 0, int(data.size()), "bench.prj");
        auto started = peer_->ReceiveRecord(5000);
        if (!started || started->Code != 128 || started->Value != 1) return false;
        if (peer_->SendData(data, 60000) != data.size()) return false;
        auto done = peer_->ReceiveRecord(60000);
        return done && done->Code == 128 && done->Value == 4;
    }

  private:
    TestBoard box_{{.bare = true}};  // app brings it up itself
    pid_t pid_ = -1;
    std::optional<pcpeer::Peer> peer_;
};

void BM_StoreProject(benchmark::State& state) {
    const prjbuild::Bytes& data = Project();
    BenchBoard board;
    for (auto _ : state) {
        if (!board.Store(data)) {
            state.SkipWithError("the store failed");
            return;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

}  // namespace

BENCHMARK(BM_PipeCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_StoreProject)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    CounterReporter reporter("bytes_per_second");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double storeRate = reporter.Of("BM_StoreProject"), pipeRate = reporter.Of("BM_PipeCopy");
    if (storeRate <= 0 || pipeRate <= 0) {
        std::fprintf(stderr, "store or pipe rate missing\n");
        return 1;
    }
    const double ratio = storeRate / pipeRate;
    std::printf("store %.0f MiB/s, pipe %.0f MiB/s, ratio %.2f (at least 0.50 wanted)\n",
                storeRate / (1 << 20), pipeRate / (1 << 20), ratio);
    return ratio >= 0.5 ? 0 : 1;
}
