// HostKit benchmarks, all in one run so that the ratios compare like with like:
// LoadFile of a 64 MiB image as Intel HEX and S-record beside srec_cat converting the same
// files, and Checksum / CalCulateProjectChecksum over 256 MiB beside a plain sum over memory.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hostkit/hostkit.h"

namespace {

namespace fs = std::filesystem;
constexpr uint64_t kImage = 64ull << 20;
constexpr uint64_t kSumSize = 256ull << 20;

std::u16string Wide(const fs::path& p) {
    std::string s = p.string();
    return std::u16string(s.begin(), s.end());
}

struct Fixtures {
    fs::path dir;
    Fixtures() {
        char templ[] = "/tmp/hkbenchXXXXXX";
        dir = ::mkdtemp(templ);
        std::vector<uint8_t> data(kSumSize);
        uint32_t x = 12345;
        for (auto& v : data) {
            x = x * 1103515245u + 12345u;
            v = static_cast<uint8_t>(x >> 24);
        }
        std::ofstream(dir / "sum.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()), kSumSize);
        std::ofstream(dir / "image.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()), kImage);
        for (auto [format, name] : {std::pair{1, "image.hex"}, std::pair{2, "image.srec"}}) {
            if (SaveFile(0, Wide(dir / "image.bin").c_str(), Wide(dir / name).c_str(), format, 0, 0,
                         0, 0, nullptr, nullptr) != 0) {
                std::fprintf(stderr, "cannot write %s\n", name);
                std::exit(1);
            }
        }
        CreateTmpFile((dir / "dst.bin").c_str(), static_cast<uint32_t>(kImage), 0, 0xFF, 0, 0,
                      nullptr);
    }
    ~Fixtures() { fs::remove_all(dir); }
};

Fixtures& Files() {
    static Fixtures fixtures;
    return fixtures;
}

void HostKitLoad(benchmark::State& state, int format, const char* name) {
    auto& f = Files();
    const auto src = Wide(f.dir / name);
    const auto dst = Wide(f.dir / "dst.bin");
    uint8_t record[128] = {};
    for (auto _ : state) {
        int rc =
            LoadFile(u"", src.c_str(), dst.c_str(), format, 0, 0, 0, 0, 0, 0, 0, record, nullptr);
        if (rc != 0) state.SkipWithError("LoadFile failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kImage));
}

void SrecCat(benchmark::State& state, const char* format, const char* name) {
    auto& f = Files();
    const std::string cmd = "srec_cat " + (f.dir / name).string() + " " + format + " -o " +
                            (f.dir / "peer.bin").string() + " -binary";
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("srec_cat failed");
        auto t1 = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kImage));
}

void ChecksumMode(benchmark::State& state) {
    auto& f = Files();
    const auto buf = Wide(f.dir / "sum.bin");
    const auto mode = static_cast<uint32_t>(state.range(0));
    const uint64_t unit = (mode == 0x10 || mode == 0x20) ? 2 : 1;
    const uint64_t end = kSumSize / unit - 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Checksum("", buf.c_str(), mode, 0, 0, static_cast<uint32_t>(end),
                                          static_cast<uint32_t>(end >> 32), 0, 0, 0));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSumSize));
}

void ProjectChecksum(benchmark::State& state) {
    auto& f = Files();
    const auto prj = Wide(f.dir / "sum.bin");
    for (auto _ : state) benchmark::DoNotOptimize(CalCulateProjectChecksum(prj.c_str()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSumSize));
}

// The memory read bandwidth: a plain 64-bit sum over 256 MiB already in memory.
void PlainSum(benchmark::State& state) {
    std::vector<uint64_t> data(kSumSize / 8, 0x0101010101010101ull);
    for (auto _ : state) {
        uint64_t a = 0, b = 0, c = 0, d = 0;
        for (size_t i = 0; i < data.size(); i += 4) {
            a += data[i];
            b += data[i + 1];
            c += data[i + 2];
            d += data[i + 3];
        }
        benchmark::DoNotOptimize(a + b + c + d);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSumSize));
}

}  // namespace

BENCHMARK_CAPTURE(HostKitLoad, intel_hex, 1, "image.hex")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(HostKitLoad, srecord, 2, "image.srec")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(SrecCat, intel_hex, "-intel", "image.hex")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(SrecCat, srecord, "", "image.srec")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK(ChecksumMode)->Arg(0x00)->Arg(0x10)->Arg(0x20)->Arg(0x30)->Unit(benchmark::kMillisecond);
BENCHMARK(ProjectChecksum)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainSum)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
