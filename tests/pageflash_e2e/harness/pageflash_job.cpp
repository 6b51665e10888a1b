#include "pageflash_job.h"

#include <cstdlib>
#include <cstring>

#include "random_bytes.h"

namespace {

constexpr const char* kOpNames =
    "ReadId,Program,Read,Verify,Erase,BlankCheck,Protect,Sector_Lockdown,Prog_Sec_Reg,"
    "Read_Sec_Reg,Verify_Sec_Reg";

const dataflash::Preset& Find(const std::string& name) {
    const dataflash::Preset* p = dataflash::FindPreset(name);
    if (!p) std::abort();
    return *p;
}

template <typename T>
T ReadStruct(const Bytes& bytes) {
    T value{};
    if (bytes.size() >= sizeof value) std::memcpy(&value, bytes.data(), sizeof value);
    return value;
}

}  // namespace

PageFlashJob::PageFlashJob(const std::string& presetName, const std::string& extra, bool withChip)
    : preset(Find(presetName)),
      board({.target = withChip ? "dataflash" : "", .preset = presetName, .description = extra}),
      image(RandomBytes(dataflash::ArrayBytes(preset), 3)),
      security(RandomBytes(64, 4)) {
    param = MakeParam(kOpNames, "", 0, dataflash::ArrayBytes(preset));
    param.IdMaker = preset.jedec[0];
    param.IdDevice = preset.jedec[1];
}

ProgramResult PageFlashJob::Run(const std::string& op, const std::string& tags,
                                const RecordWatch& watch) {
    board.WriteParam(param);
    board.Write("/tmp/failinfo", {});
    const PcData data = [this](int area, uint64_t address, int length) {
        const Bytes& source = area == 0 ? image : security;
        Bytes out(static_cast<size_t>(length), 0xFF);
        for (size_t i = 0; i < out.size(); ++i)
            if (address + i < source.size()) out[i] = source[address + i];
        return out;
    };
    return board.Run({.program = PAGEFLASH_PROGRAM_PATH,
                      .op = op,
                      .tags = tags,
                      .pcData = data,
                      .watch = watch,
                      .limit = std::chrono::seconds(120)});
}

ProgramResult PageFlashJob::Run(int op, const std::string& tags, const RecordWatch& watch) {
    return Run(std::to_string(op), tags, watch);
}

Bytes PageFlashJob::Array() const {
    Bytes bytes = board.Read("/.board/dataflash.array");
    if (bytes.empty()) bytes.assign(dataflash::ArrayBytes(preset), 0xFF);
    return bytes;
}

void PageFlashJob::SetArray(const Bytes& bytes) const {
    board.Write("/.board/dataflash.array", bytes);
}

dataflash::NvRegisters PageFlashJob::Registers() const {
    return ReadStruct<dataflash::NvRegisters>(board.Read("/.board/dataflash.nv"));
}

dataflash::Counters PageFlashJob::Counters() const {
    return ReadStruct<dataflash::Counters>(board.Read("/.board/dataflash.stats"));
}
