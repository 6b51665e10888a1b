// Speed of the simulated board's hot paths: register accesses (the target is at least 50
// million a second on one core, so that whole chips can be bit-banged) and busy waits.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "counter_reporter.h"
#include "framework/regs.h"
#include "pcpeer.h"
#include "platform.h"
#include "sim.h"
#ifdef WITH_FRAMEWORK
#include "framework/pins.h"
#endif

namespace {

plat::RegWindow Map(uint32_t phys) {
    int mem = plat::Open("/dev/mem", O_RDWR | O_SYNC);
    return plat::MapWindow(mem, phys, regs::WINDOW_SIZE);
}

// One read-modify-write of a port's data register: two accesses per iteration.
void GpioReadModifyWrite(benchmark::State& state) {
    plat::RegWindow gpio = Map(regs::PHYS_GPIO);
    gpio.Write32(regs::GPGCON, 1u << 12);
    uint32_t bit = 1u << 6;
    for (auto _ : state) {
        uint32_t v = gpio.Read32(regs::GPGDAT);
        gpio.Write32(regs::GPGDAT, v ^ bit);
    }
    state.counters["accesses/s"] = benchmark::Counter(2.0 * static_cast<double>(state.iterations()),
                                                      benchmark::Counter::kIsRate);
}
BENCHMARK(GpioReadModifyWrite);

// The same with an input line resolved from an attached device on every read.
class Echo : public sim::GpioDevice {
  public:
    void DriveInputs(sim::Port port, uint32_t& mask, uint32_t& levels) override {
        if (port != sim::PG) return;
        mask |= 1u << 5;
        levels |= static_cast<uint32_t>(sim::BoardOutput(sim::PG, 6) == 1) << 5;
    }
};

void GpioReadModifyWriteWithDevice(benchmark::State& state) {
    plat::RegWindow gpio = Map(regs::PHYS_GPIO);
    gpio.Write32(regs::GPGCON, 1u << 12);
    Echo echo;
    sim::AttachGpio(&echo);
    for (auto _ : state) {
        uint32_t v = gpio.Read32(regs::GPGDAT);
        gpio.Write32(regs::GPGDAT, (v & ~(1u << 6)) | (~v >> 5 & 1) << 6);
    }
    sim::DetachGpio(&echo);
    state.counters["accesses/s"] = benchmark::Counter(2.0 * static_cast<double>(state.iterations()),
                                                      benchmark::Counter::kIsRate);
}
BENCHMARK(GpioReadModifyWriteWithDevice);

void FpgaControlByteWrite(benchmark::State& state) {
    plat::RegWindow ctl = Map(regs::PHYS_FPGA_CTL);
    uint8_t v = 0;
    for (auto _ : state) ctl.Write8(regs::FPGA_CTL_BYTE4, v ^= 1);
    state.counters["accesses/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(FpgaControlByteWrite);

void BusyUnitsCall(benchmark::State& state) {
    for (auto _ : state) plat::BusyUnits(120);
    state.counters["calls/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BusyUnitsCall);

#ifdef WITH_FRAMEWORK
void DelayUsCall(benchmark::State& state) {
    for (auto _ : state) DelayUs(100);
    state.counters["calls/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(DelayUsCall);
#endif

// 64 MiB from the PC to a board process in blocks of state.range(0) bytes, through the USB
// data ring; PipeTransfer is the same over a pipe (the ring should reach at least half of it).
constexpr size_t kProject = 64u << 20;

void UsbDatTransfer(benchmark::State& state) {
    const size_t block = static_cast<size_t>(state.range(0));
    pcpeer::Peer pc(sim::Root());
    plat::System("mknod /dev/usbdat c 52 2");
    std::vector<uint8_t> data(block, 0x5A);
    for (auto _ : state) {
        pid_t child = fork();
        if (child == 0) {
            int fd = plat::Open("/dev/usbdat", O_RDWR);
            std::vector<uint8_t> in(block);
            for (size_t done = 0; done < kProject; done += block)
                if (plat::Read(fd, in.data(), block) != static_cast<ssize_t>(block)) _exit(1);
            _exit(0);
        }
        for (size_t done = 0; done < kProject; done += block) pc.SendData(data, 10000);
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            state.SkipWithError("board side failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kProject));
}
BENCHMARK(UsbDatTransfer)
    ->Arg(64 << 10)
    ->Arg(2 << 20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void PipeTransfer(benchmark::State& state) {
    const size_t block = static_cast<size_t>(state.range(0));
    std::vector<uint8_t> data(block, 0x5A);
    for (auto _ : state) {
        int p[2];
        if (pipe(p) != 0) return;
        pid_t child = fork();
        if (child == 0) {
            close(p[1]);
            std::vector<uint8_t> in(block);
            size_t total = 0;
            for (ssize_t n; (n = read(p[0], in.data(), block)) > 0;)
                total += static_cast<size_t>(n);
            _exit(total == kProject ? 0 : 1);
        }
        close(p[0]);
        for (size_t done = 0; done < kProject; done += block)
            for (size_t off = 0; off < block;) {
                ssize_t n = write(p[1], data.data() + off, block - off);
                if (n <= 0) break;
                off += static_cast<size_t>(n);
            }
        close(p[1]);
        int status = 0;
        waitpid(child, &status, 0);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kProject));
}
BENCHMARK(PipeTransfer)->Arg(64 << 10)->Arg(2 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr double kAccessTarget = 50e6;

}  // namespace

// Exits 1 when the GPIO read-modify-write run was measured below the target rate.
int main(int argc, char** argv) {
    std::string root = (std::filesystem::temp_directory_path() / "simbench-XXXXXX").string();
    if (!mkdtemp(root.data())) return 1;
    setenv("BOARD_SIM_ROOT", root.c_str(), 1);
    benchmark::Initialize(&argc, argv);
    CounterReporter reporter("accesses/s");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::filesystem::remove_all(root);
    // The rate of the plain read-modify-write run decides.
    const double accessRate = reporter.Of("GpioReadModifyWrite");
    if (accessRate == 0) return 0;  // not among the benchmarks run
    std::printf("GPIO register accesses %.1f M/s (at least %.0f M/s wanted)\n", accessRate / 1e6,
                kAccessTarget / 1e6);
    return accessRate >= kAccessTarget ? 0 : 1;
}
