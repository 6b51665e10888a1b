// Speed of the simulated board's hot paths: register accesses (the target is at least 50
// million a second on one core, so that whole chips can be bit-banged) and busy waits.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "framework/regs.h"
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

}  // namespace

int main(int argc, char** argv) {
    std::string root = (std::filesystem::temp_directory_path() / "simbench-XXXXXX").string();
    if (!mkdtemp(root.data())) return 1;
    setenv("BOARD_SIM_ROOT", root.c_str(), 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(root);
    return 0;
}
