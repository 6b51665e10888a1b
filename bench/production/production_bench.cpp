// Production runs of the real app with nor_spi_sectorunprotect on the SPI NOR model: triggered
// mass production of 100 devices in a row (64 KiB erased, blank-checked, programmed and
// verified each, the count and the serial number written back after each), and 10 passes of
// a group of 8 such members. Each device's time is split into the program's own run (from the
// control program's "#D:chldpid" line, printed as it has made the child, to its "#D:alg exit"
// line once it has reaped it) and the control program's share (the trigger's debounce
// and the start before it, the outcome, count and serial-number write-back after it, and the
// release wait back to "WAITING..."); result_ms is the time from the trigger to the stepped
// serial number on the screen. The debounce and the pauses the screens name run in the
// board's virtual clock, so they cost no wall time here. Exits 1 when the control program's
// share of mass production reaches 5 %.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "board_fixture.h"
#include "counter_reporter.h"
#include "external_inputs.h"
#include "nor_chip.h"
#include "prjbuild.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint32_t kImage = 64 << 10;
constexpr int kDevices = 100, kPasses = 10, kMembers = 8;
constexpr int kEnter = 31, kUp = 61, kDown = 62;
constexpr char kRecord[] = "0 0010 00 00 00 01";

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// The SPI NOR project of the tests (ReadId, Erase, BlankCheck, Program, Verify), programming
// [start, start + kImage) of the chip with a pattern of its own.
prjbuild::Bytes NorProject(uint32_t start, uint32_t seed, bool serialNumber) {
    prjbuild::Project p = e2e::NorProject();
    p.param.AreaStart[0] = start;
    p.param.AreaLength[0] = start + kImage;  // the program's end address
    p.param.AreaEnd[0] = start + kImage - 1;
    p.param.GDelay = 50;
    prjbuild::Bytes image(start + kImage, 0xFF);
    const prjbuild::Bytes pattern = prjbuild::Pattern(kImage, seed);
    std::copy(pattern.begin(), pattern.end(), image.begin() + start);
    p.buffers = {image};
    if (serialNumber) {
        p.param.SnEnable = 1;
        p.snRecord = prjbuild::Bytes(kRecord, kRecord + std::strlen(kRecord));
        p.snStart = start + 0x10;
        p.snEnd = start + 0x13;
        p.snStep = 1;
        p.snFormat = 1;
        p.countLeft = 100000;  // counted down and written back after each device
    }
    return prjbuild::Build(p);
}

// The control program's console as it grows: the moments its lines were first seen.
class ConsoleTail {
  public:
    explicit ConsoleTail(std::string path) : path_(std::move(path)) {}
    // Reads what was appended since the last call.
    void Poll() {
        std::ifstream in(path_, std::ios::binary);
        in.seekg(std::streamoff(read_));
        char block[4096];
        while (in.read(block, sizeof block), in.gcount() > 0) {
            read_ += size_t(in.gcount());
            partial_.append(block, size_t(in.gcount()));
        }
        for (size_t end; (end = partial_.find('\n')) != std::string::npos;) {
            const std::string line = partial_.substr(0, end);
            partial_.erase(0, end + 1);
            if (line.rfind("#D:chldpid:", 0) == 0) starts.push_back(Clock::now());
            if (line.rfind("#D:alg exit", 0) == 0) ends.push_back(Clock::now());
        }
    }
    std::vector<Clock::time_point> starts, ends;

  private:
    std::string path_;
    size_t read_ = 0;
    std::string partial_;
};

// The real control program on a board with the SPI NOR chip, in standalone mode.
class BenchBoard {
  public:
    BenchBoard() {
        board_.Start();
        board_.WaitConsole("#D:loglevel:");
        Press(kEnter);  // standalone
    }
    void Put(const std::string& name, const prjbuild::Bytes& file) {
        board_.WriteFile("/tmp/mmc/" + name, file);
    }
    void Put(const std::string& name, const std::string& text) {
        board_.WriteText("/tmp/mmc/" + name, text);
    }
    const std::string& Root() const { return board_.Root(); }
    std::string Console() const { return board_.Console(); }

    void Press(int key) {
        board_.Peer().PressKey(key);
        while (board_.Peer().KeysWaiting() != 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::string Line(int n) { return board_.Peer().LcdLines()[size_t(n)]; }
    // Polls the console and the panel until done() holds; false after 60 s.
    template <typename Done>
    bool Until(Done done) {
        for (const auto end = Clock::now() + std::chrono::seconds(60); Clock::now() < end;) {
            tail.Poll();
            if (done()) return true;
            std::this_thread::yield();
        }
        return false;
    }
    bool Shows(int n, const char* text) {
        return Until([&] { return Line(n).rfind(text, 0) == 0; });
    }
    // The n-th run (from 0) has ended.
    bool RunEnded(size_t n) {
        return Until([&] { return tail.ends.size() > n && tail.starts.size() > n; });
    }
    double RunSeconds(size_t n) const { return Seconds(tail.ends[n] - tail.starts[n]); }

  private:
    e2e::Board board_{e2e::kNorBoard};

  public:
    ConsoleTail tail{board_.Host("/console.txt")};
};

void Report(benchmark::State& state, double program, double control) {
    const double n = double(state.iterations());
    state.counters["program_ms"] = program * 1e3 / n;
    state.counters["control_ms"] = control * 1e3 / n;
    state.counters["control_share"] = 100.0 * control / (program + control);
}

void BM_MassProduction(benchmark::State& state) {
    BenchBoard board;
    board.Put("mass.prj", NorProject(0, 7, true));
    for (const int key : {kDown, kEnter, kEnter, kDown, kDown, kDown, kEnter, kEnter})
        board.Press(key);
    if (!board.Shows(2, "    WAITING...")) return state.SkipWithError("no mass production screen");
    double program = 0, control = 0, result = 0;
    size_t runs = 0;
    for (auto _ : state) {
        const std::string sn = board.Line(1);
        const auto t0 = Clock::now();
        sim::SetSocket(board.Root(), true);
        bool ok = board.RunEnded(runs);
        // The stepped serial number is the run's last write-back.
        ok = ok && board.Until([&] { return board.Line(1) != sn; });
        const auto t3 = Clock::now();
        ok = ok && board.Line(2).find("OK") != std::string::npos;
        sim::SetSocket(board.Root(), false);
        ok = ok && board.Shows(2, "    WAITING...");
        const auto t4 = Clock::now();
        if (!ok) return state.SkipWithError(("device failed:\n" + board.Console()).c_str());
        const double run = board.RunSeconds(runs++);
        program += run;
        control += Seconds(t4 - t0) - run;
        result += Seconds(t3 - t0);
        state.SetIterationTime(Seconds(t4 - t0));
    }
    Report(state, program, control);
    state.counters["result_ms"] = result * 1e3 / double(state.iterations());
}

void BM_Group8(benchmark::State& state) {
    BenchBoard board;
    std::string group = "Project Num:8\r\nOption:1\r\n\r\n";
    for (int k = 0; k < kMembers; ++k) {
        const std::string name = "m" + std::to_string(k) + ".prj";
        board.Put(name, NorProject(uint32_t(k) * kImage, uint32_t(20 + k), false));
        group += "\r\n" + name + "\r\n" + std::to_string(k + 1) + "\r\n";
    }
    board.Put("g8.qgf", group);
    board.Press(kUp);
    board.Press(kEnter);
    if (!board.Shows(2, "G8.QGF")) return state.SkipWithError("no group screen");
    double program = 0, control = 0;
    size_t runs = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        board.Press(kEnter);
        std::string failed;
        double busy = 0;
        for (int k = 0; failed.empty() && k < kMembers; ++k, ++runs) {
            if (!board.RunEnded(runs)) failed = "no end of member " + std::to_string(k);
            busy += failed.empty() ? board.RunSeconds(runs) : 0;
        }
        if (failed.empty() && !board.Shows(3, "ALL OK!")) failed = "line 4: " + board.Line(3);
        const auto t1 = Clock::now();
        if (!failed.empty()) return state.SkipWithError(("group: " + failed).c_str());
        program += busy;
        control += Seconds(t1 - t0) - busy;
        state.SetIterationTime(Seconds(t1 - t0));
    }
    Report(state, program, control);
}

}  // namespace

BENCHMARK(BM_MassProduction)->Iterations(kDevices)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Group8)->Iterations(kPasses)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    CounterReporter reporter("control_share");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double mass = reporter.Of("BM_MassProduction"), group = reporter.Of("BM_Group8");
    std::printf(
        "control program's share: mass production %.2f %%, group of 8 %.2f %% "
        "(under 5 %% wanted)\n",
        mass, group);
    return mass > 0 && mass < 5 ? 0 : 1;
}
