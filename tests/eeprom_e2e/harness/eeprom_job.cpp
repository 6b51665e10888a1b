#include "eeprom_job.h"

#include <cstdlib>
#include <cstring>

#include "random_bytes.h"

namespace {

const i2ceeprom::Preset& Find(const std::string& name) {
    const i2ceeprom::Preset* p = i2ceeprom::FindPreset(name);
    if (!p) std::abort();
    return *p;
}

}  // namespace

EepromJob::EepromJob(EepromProgram which, const std::string& presetName, const std::string& extra,
                     bool withChip, const std::vector<std::string>& trace)
    : program(which),
      preset(Find(presetName)),
      board({.target = withChip ? "i2ceeprom" : "",
             .preset = presetName,
             .description = extra,
             .trace = trace}),
      image(RandomBytes(preset.size, 5)) {
    param = MakeParam("Program,Read,Verify,BlankCheck", "", 0, preset.size);
    param.SpeedClass = 1;
    if (program == EepromProgram::kAddr8) {
        param.ParamWords[0] = 1;
        param.ParamWords[1] = preset.pageBytes;
    } else {
        param.ParamWords[0] = preset.pageBytes;
    }
}

void EepromJob::SetSize(int64_t size) {
    param.AreaLength[0] = size;
    param.AreaEnd[0] = size - 1;
}

ProgramResult EepromJob::Run(const std::string& op, const std::string& tags) {
    board.WriteParam(param);
    board.Write("/tmp/failinfo", {});
    return board.Run(
        {.program = program == EepromProgram::kAddr8 ? EEPROM8_PROGRAM_PATH : EEPROM16_PROGRAM_PATH,
         .op = op,
         .tags = tags,
         .pcData = ImageData(image),
         .limit = std::chrono::seconds(120)});
}

ProgramResult EepromJob::Run(int op, const std::string& tags) {
    return Run(std::to_string(op), tags);
}

Bytes EepromJob::Memory() const {
    Bytes bytes = board.Read("/.board/i2ceeprom.mem");
    if (bytes.empty()) bytes.assign(preset.size, 0xFF);
    return bytes;
}

void EepromJob::SetMemory(const Bytes& bytes) const {
    board.Write("/.board/i2ceeprom.mem", bytes);
}

i2ceeprom::Counters EepromJob::Counters() const {
    i2ceeprom::Counters c{};
    const Bytes bytes = board.Read("/.board/i2ceeprom.stats");
    if (bytes.size() >= sizeof c) std::memcpy(&c, bytes.data(), sizeof c);
    return c;
}
