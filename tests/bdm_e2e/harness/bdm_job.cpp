#include "bdm_job.h"

#include <cmath>
#include <cstring>

#include "board_state.h"
#include "clock.h"
#include "framework/regs.h"
#include "pcpeer.h"

namespace {

constexpr const char* kStore = "/.board/bdm.mem";

const sim::bdm::Preset& Find(const std::string& name) {
    const sim::bdm::Preset* p = sim::bdm::FindPreset(name);
    if (!p) std::abort();
    return *p;
}

template <typename T>
T ReadStats(const TestBoard& board, const char* path) {
    const Bytes s = board.Read(path);
    T v{};
    if (s.size() >= sizeof v) std::memcpy(&v, s.data(), sizeof v);
    return v;
}

}  // namespace

BdmJob::BdmJob(const std::string& programPath, const std::string& presetName,
               const std::string& extra, bool withChip, const std::string& engine)
    : preset(Find(presetName)),
      program(programPath),
      board({.target = withChip ? "bdm" : "",
             .preset = presetName,
             .description = extra,
             .fpga = engine}) {
    param = MakeParam("Program,Read,Verify,BlankCheck,Erase,Security", "", 0, 0);
    param.VccLevel = 50;
    param.Vcc2Level = 50;
}

ProgramResult BdmJob::Run(const std::string& op, const std::string& tags,
                          const RecordWatch& watch) {
    board.WriteParam(param);
    board.Write("/tmp/failinfo", {});
    return board.Run({.program = program,
                      .op = op,
                      .tags = tags,
                      .pcData = ImageData(image),
                      .watch = watch,
                      .limit = std::chrono::seconds(60)});
}

ProgramResult BdmJob::Run(int op, const std::string& tags) {
    return Run(std::to_string(op), tags);
}

Bytes BdmJob::Store() const {
    Bytes image = board.Read(kStore);
    if (image.size() != sim::bdm::StoreBytes(preset)) image.assign(sim::bdm::StoreBytes(preset), 0);
    sim::bdm::FlashStore(preset, image);  // formats a chip the model never saw
    return image;
}

Bytes BdmJob::Program() const {
    Bytes s = Store();
    auto p = sim::bdm::FlashStore(preset, s).Program();
    return Bytes(p.begin(), p.end());
}

Bytes BdmJob::Data() const {
    Bytes s = Store();
    auto d = sim::bdm::FlashStore(preset, s).Data();
    return Bytes(d.begin(), d.end());
}

uint8_t BdmJob::ProgramByte(uint32_t global) const {
    Bytes s = Store();
    return sim::bdm::FlashStore(preset, s).Byte(sim::bdm::Memory::kProgram, global);
}

void BdmJob::Edit(sim::bdm::Memory m, uint32_t global, const Bytes& bytes) const {
    Bytes s = Store();
    sim::bdm::FlashStore store(preset, s);
    const uint32_t first =
        m == sim::bdm::Memory::kProgram ? preset.program.first : preset.data.first;
    std::copy(bytes.begin(), bytes.end(), store.Part(m).begin() + (global - first));
    board.Write(kStore, s);
}

void BdmJob::SetProgram(uint32_t global, const Bytes& bytes) const {
    Edit(sim::bdm::Memory::kProgram, global, bytes);
}

void BdmJob::SetData(uint32_t global, const Bytes& bytes) const {
    Edit(sim::bdm::Memory::kData, global, bytes);
}

sim::bdm::Counts BdmJob::Counts() const {
    return ReadStats<sim::bdm::Counts>(board, "/.board/bdm.stats");
}

BdmEngineStats BdmJob::Engine() const {
    return ReadStats<BdmEngineStats>(board, "/.board/bdm_engine.stats");
}

std::string Text(const ProgramResult& r) {
    std::string all;
    for (const auto& rec : r.records) all += rec + "\n";
    return all + r.out;
}

int LastProgress(const ProgramResult& r) {
    int last = -1;
    for (const std::string& rec : r.records)
        if (rec.rfind("145/", 0) == 0) last = std::stoi(rec.substr(4));
    return last;
}

std::string LcdOf(const TestBoard& board) {
    return pcpeer::Peer(board.Root()).LcdText();
}

Bytes ChipSpans(const BdmJob& job, const std::vector<Span>& spans) {
    const Bytes program = job.Program(), data = job.Data();
    Bytes all;
    for (const Span& s : spans) {
        const bool p = s.memory == sim::bdm::Memory::kProgram;
        const Bytes& m = p ? program : data;
        const uint32_t at = s.global - (p ? job.preset.program.first : job.preset.data.first);
        all.insert(all.end(), m.begin() + at, m.begin() + at + s.bytes);
    }
    return all;
}

Bytes ImageSpans(const Bytes& image, const std::vector<Span>& spans) {
    Bytes all;
    for (const Span& s : spans)
        all.insert(all.end(), image.begin() + s.offset, image.begin() + s.offset + s.bytes);
    return all;
}

void PreloadSpans(const BdmJob& job, const Bytes& image, const std::vector<Span>& spans) {
    for (const Span& s : spans) {
        const Bytes part(image.begin() + s.offset, image.begin() + s.offset + s.bytes);
        if (s.memory == sim::bdm::Memory::kProgram)
            job.SetProgram(s.global, part);
        else
            job.SetData(s.global, part);
    }
}

double ChipHz(const sim::bdm::Preset& p, const ClockRegs& regs) {
    sim::bdm::TargetClock c(p.clock, {.trimStepPpm = regs.trimStepPpm});
    if (regs.trim >= 0) c.Write(p.clock.trimReg, static_cast<uint8_t>(regs.trim));
    if (regs.fineTrim >= 0) c.Write(p.clock.fineTrimReg, static_cast<uint8_t>(regs.fineTrim));
    if (regs.divider >= 0) c.Write(p.clock.divReg, static_cast<uint8_t>(regs.divider));
    return c.Hz();
}

int SyncCount(double synthHz, double chipHz) {
    return static_cast<int>(std::floor(128 * synthHz / chipHz + 1e-6));
}

uint32_t IntMask(const std::string& root) {
    return sim::StateAt(root).intctl[regs::INTMSK / 4] & regs::INTMSK_TIMER4;
}
