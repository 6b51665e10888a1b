// VCD traces in virtual time. Each process that changes a traced line writes its own file, the
// board's "trace.file" with the process id before the extension ("/tmp/t.vcd" becomes
// "$ROOT/tmp/t.<pid>.vcd"), made on the first change, as two processes cannot share one VCD.
#include "trace.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

#include "sandbox.h"
#include "sim.h"

namespace sim {
namespace {

struct Tracer;
Tracer& TheTracer();

struct Tracer {
    std::vector<std::string> names;
    std::vector<int> levels;  // -1 not yet known
    uint32_t portMask[kPortCount] = {};
    int portLine[kPortCount][32];
    FILE* out = nullptr;
    uint64_t lastTime = ~0ull;
    std::mutex lock;

    Tracer() {
        for (auto& port : portLine)
            for (int& l : port) l = -1;
        for (const std::string& name : BoardParamList("trace.lines")) Add(name);
        if (!names.empty()) atexit([] { TheTracer().End(); });
    }

    void Add(const std::string& name) {
        int index = static_cast<int>(names.size());
        names.push_back(name);
        levels.push_back(-1);
        if (const auto line = GpioLineNamed(name)) {
            portMask[line->port] |= 1u << line->bit;
            portLine[line->port][line->bit] = index;
        }
    }

    int Find(const std::string& name) const {
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == name) return static_cast<int>(i);
        return -1;
    }

    static std::string Id(size_t index) {
        std::string id;
        do {
            id += static_cast<char>('!' + index % 94);
            index /= 94;
        } while (index);
        return id;
    }

    bool Open() {
        std::string path = TraceFilePath();
        if (path.empty()) return false;
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
        out = fopen(path.c_str(), "w");
        if (!out) return false;
        fprintf(out, "$timescale 1 ns $end\n$scope module board $end\n");
        for (size_t i = 0; i < names.size(); ++i)
            fprintf(out, "$var wire 1 %s %s $end\n", Id(i).c_str(), names[i].c_str());
        fprintf(out, "$upscope $end\n$enddefinitions $end\n#0\n$dumpvars\n");
        // A line not reported yet starts at 0 in the file, so its first 1 is a change.
        for (size_t i = 0; i < names.size(); ++i) {
            if (levels[i] < 0) levels[i] = 0;
            fprintf(out, "%d%s\n", levels[i], Id(i).c_str());
        }
        fprintf(out, "$end\n");
        lastTime = 0;
        return true;
    }

    // The process's last moment, so that a decoder sees the lines held after the last change.
    void End() {
        std::lock_guard guard(lock);
        if (!out) return;
        const uint64_t now = NowNs();
        if (now != lastTime) fprintf(out, "#%llu\n", static_cast<unsigned long long>(now));
        lastTime = now;
        fflush(out);
    }

    // seed: the level the line had before the change being reported.
    // at: the moment of the change (written no earlier than the last one written).
    void Level(int index, int level, bool seed, uint64_t at = NowNs()) {
        level = level ? 1 : 0;
        int& known = levels[index];
        if (known < 0) {
            known = level;
            if (seed) return;
        }
        if (known == level) return;
        if (!out && !Open()) return;
        known = level;
        const uint64_t now = std::max(at, lastTime);
        if (now != lastTime) {
            fprintf(out, "#%llu\n", static_cast<unsigned long long>(now));
            lastTime = now;
        }
        fprintf(out, "%d%s\n", level, Id(index).c_str());
    }
};

Tracer& TheTracer() {
    static Tracer* tracer = new Tracer;  // never destroyed: flushed from atexit
    return *tracer;
}

}  // namespace

std::string TraceFilePath() {
    return PerProcessPath(BoardParam("trace.file"));
}

uint32_t GpioTraceMask(int port) {
    return TheTracer().portMask[port];
}

void TraceGpio(int port, uint32_t before, uint32_t after) {
    Tracer& t = TheTracer();
    std::lock_guard guard(t.lock);
    uint32_t mask = t.portMask[port];
    for (int bit = 0; bit < 32; ++bit)
        if (mask >> bit & 1) t.Level(t.portLine[port][bit], before >> bit & 1, true);
    for (int bit = 0; bit < 32; ++bit)
        if (mask >> bit & 1) t.Level(t.portLine[port][bit], after >> bit & 1, false);
}

bool TraceWanted(const std::string& line) {
    return TheTracer().Find(line) >= 0;
}

void TraceLevel(const std::string& line, int level) {
    Tracer& t = TheTracer();
    std::lock_guard guard(t.lock);
    int index = t.Find(line);
    if (index >= 0) t.Level(index, level, false);
}

void TraceLevelAt(const std::string& line, int level, uint64_t ns) {
    Tracer& t = TheTracer();
    std::lock_guard guard(t.lock);
    int index = t.Find(line);
    if (index >= 0) t.Level(index, level, false, ns);
}

void FlushTrace() {
    Tracer& t = TheTracer();
    if (t.out) fflush(t.out);
}

}  // namespace sim
