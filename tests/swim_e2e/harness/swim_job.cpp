#include "swim_job.h"

#include <cstring>

#include "random_bytes.h"

namespace {

constexpr const char* kStore = "/.board/swim.mem";

const sim::swim::Preset& Find(const std::string& name) {
    const sim::swim::Preset* p = sim::swim::FindPreset(name);
    if (!p) std::abort();
    return *p;
}

}  // namespace

SwimJob::SwimJob(const std::string& presetName, const std::string& extra, bool withChip)
    : preset(Find(presetName)),
      board({.target = withChip ? "swim" : "",
             .preset = presetName,
             .description = extra,
             .fpga = "SWIM"}),
      flashImage(RandomBytes(preset.flashBytes, 1)),
      eepromImage(RandomBytes(preset.eepromBytes, 2)) {
    param = MakeParam("Program,Read,Verify,Erase,BlankCheck,Option_Bytes", "", 0x8000,
                      preset.flashBytes);
    param.AreaStart[1] = 0x4000;
    param.AreaLength[1] = preset.eepromBytes;
    param.AreaEnd[1] = 0x4000 + preset.eepromBytes - 1;
    param.ParamWords[1] = preset.blockBytes;
    param.VccLevel = 50;
}

ProgramResult SwimJob::Run(const std::string& op, const std::string& tags,
                           const RecordWatch& watch) {
    board.WriteParam(param);
    board.Write("/tmp/failinfo", {});
    const PcData data = [this](int area, uint64_t address, int length) {
        const Bytes& image = area == 0 ? flashImage : eepromImage;
        Bytes out(static_cast<size_t>(length), 0);
        for (size_t i = 0; i < out.size(); ++i)
            if (address + i < image.size()) out[i] = image[address + i];
        return out;
    };
    return board.Run({.program = SWIM_PROGRAM_PATH,
                      .op = op,
                      .tags = tags,
                      .pcData = data,
                      .watch = watch,
                      .limit = std::chrono::seconds(60)});
}

ProgramResult SwimJob::Run(int op, const std::string& tags) {
    return Run(std::to_string(op), tags);
}

Bytes SwimJob::Image() const {
    Bytes image = board.Read(kStore);
    if (image.size() != sim::swim::ImageBytes(preset)) {
        image.assign(sim::swim::ImageBytes(preset), 0);
        sim::swim::Chip(preset, image);  // formats a fresh chip
    }
    return image;
}

Bytes SwimJob::Flash() const {
    Bytes image = Image();
    auto f = sim::swim::Chip(preset, image).Flash();
    return Bytes(f.begin(), f.end());
}

Bytes SwimJob::Eeprom() const {
    Bytes image = Image();
    auto e = sim::swim::Chip(preset, image).Eeprom();
    return Bytes(e.begin(), e.end());
}

Bytes SwimJob::Options() const {
    Bytes image = Image();
    auto o = sim::swim::Chip(preset, image).Options();
    return Bytes(o.begin(), o.end());
}

void SwimJob::Edit(uint32_t at, const Bytes& b) const {
    Bytes image = Image();
    std::copy(b.begin(), b.end(), image.begin() + at);
    board.Write(kStore, image);
}

void SwimJob::SetFlash(const Bytes& b) const {
    Edit(sim::swim::kImageHeaderBytes + sim::swim::kOptionCount + preset.eepromBytes, b);
}

void SwimJob::SetEeprom(const Bytes& b) const {
    Edit(sim::swim::kImageHeaderBytes + sim::swim::kOptionCount, b);
}

void SwimJob::SetOption(uint32_t address, uint8_t value) const {
    Edit(sim::swim::kImageHeaderBytes + (address - sim::swim::kOptionBase), {value});
}

namespace {

uint32_t StatsWord(const TestBoard& board, size_t index) {
    const Bytes s = board.Read("/.board/swim.stats");
    uint32_t v = 0;
    if (s.size() >= 4 * (index + 1)) std::memcpy(&v, s.data() + 4 * index, 4);
    return v;
}

}  // namespace

uint32_t SwimJob::Nacks() const {
    return StatsWord(board, 2);
}

uint32_t SwimJob::HostFrames() const {
    return StatsWord(board, 1);
}
