#include "jtag_board.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

sim::jtag::JtagPreset PresetNamed(const std::string& name) {
    auto p = sim::jtag::FindPreset(name);
    if (!p) std::abort();
    return *p;
}

}  // namespace

JtagBoard::JtagBoard(const std::string& preset, const std::string& extra,
                     const std::vector<std::string>& trace)
    : preset_(PresetNamed(preset)),
      board_({.target = "jtag",
              .preset = preset,
              .description = extra,
              // The microcontroller sits behind the FPGA's JTAG engine, the FPGAs on the pins.
              .fpga = preset_.personality == sim::jtag::Personality::kMcu16 ? "JTAG" : "",
              .trace = trace}) {}

RunResult JtagBoard::Run(const std::string& program, int op, const PcData& pcData,
                         const std::string& tags) const {
    return board_.Run(
        {.program = program, .op = std::to_string(op), .tags = tags, .pcData = pcData});
}

Bytes JtagBoard::Image() const {
    Bytes image = board_.Read(kStore);
    if (image.size() != sim::jtag::StoreBytes(preset_))
        image.assign(sim::jtag::StoreBytes(preset_), 0);
    sim::jtag::JtagStore(preset_, image);  // formats a fresh chip
    return image;
}

sim::jtag::WireStats JtagBoard::Stats() const {
    const Bytes b = board_.Read("/.board/jtag.stats");
    sim::jtag::WireStats s{};
    if (b.size() >= sizeof s) std::memcpy(&s, b.data(), sizeof s);
    return s;
}

ParamBlock FpgaParam(const sim::jtag::JtagPreset& preset) {
    ParamBlock p = MakeParam("ReadId,Program,Read,Verify,Erase,BlankCheck,security", "", 0, 0);
    p.ParamWords[0] = preset.rows;
    p.ParamWords[1] = preset.rowBits;
    p.ParamWords[2] = preset.bsrBits;
    p.ParamWords[3] = preset.extraBits;
    return p;
}

PcData AreaData(const std::vector<Bytes>& areas) {
    return [areas](int area, uint64_t address, int length) {
        Bytes out(static_cast<size_t>(length), 0xFF);
        if (area < 0 || static_cast<size_t>(area) >= areas.size()) return out;
        const Bytes& src = areas[static_cast<size_t>(area)];
        for (size_t i = 0; i < out.size(); ++i)
            if (address + i < src.size()) out[i] = src[address + i];
        return out;
    };
}

Bytes PcBuffer(const RunResult& r, int area, size_t size, uint8_t fill) {
    Bytes buffer(size, fill);
    int at = 0;
    uint64_t address = 0;
    size_t block = 0;
    for (const std::string& rec : r.records) {
        const int code = std::atoi(rec.c_str());
        if (code == 131) {
            const size_t slash = rec.find('/'), slash2 = rec.find('/', slash + 1);
            at = std::atoi(rec.c_str() + slash + 1);
            address = std::strtoull(rec.c_str() + slash2 + 1, nullptr, 16);
        } else if ((code == 133 || code == 134) && block < r.blocks.size()) {
            const Bytes& b = r.blocks[block++];
            if (code == 133 && at == area)
                for (size_t i = 0; i < b.size() && address + i < size; ++i)
                    buffer[address + i] = b[i];
            address += b.size();
        }
    }
    return buffer;
}

std::vector<uint64_t> BufferAddresses(const RunResult& r, int area) {
    std::vector<uint64_t> out;
    for (const std::string& rec : r.records) {
        if (std::atoi(rec.c_str()) != 131) continue;
        const size_t slash = rec.find('/'), slash2 = rec.find('/', slash + 1);
        if (std::atoi(rec.c_str() + slash + 1) == area)
            out.push_back(std::strtoull(rec.c_str() + slash2 + 1, nullptr, 16));
    }
    return out;
}
