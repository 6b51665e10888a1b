#include "mcu8_job.h"

#include <cstring>

#include "prjbuild.h"
#include "random_bytes.h"

namespace {

constexpr const char* kOpNames =
    "ReadId,Program,Read,Verify,Erase,BlankCheck,Program_sgn,read_sgn,Verify_sgn,Security";
constexpr const char* kMemory = "/.board/mcu8isp.mem";
const mcu8isp::Preset& kPreset = mcu8isp::kPresets[0];

}  // namespace

Bytes Slice(const Bytes& bytes, size_t from, size_t count) {
    return Bytes(bytes.begin() + static_cast<long>(from),
                 bytes.begin() + static_cast<long>(from + count));
}

Mcu8Job::Mcu8Job(const std::string& extra, bool withChip, const std::vector<std::string>& trace)
    : board({.target = withChip ? "mcu8isp" : "", .description = extra, .trace = trace}),
      buffer(RandomBytes(kBufferBytes, 6)) {
    param = MakeParam(kOpNames, "", 0, kAreaBytes);
    param.VccLevel = 50;
    param.IdMaker = kPreset.signature[0];
    param.IdDevice = kPreset.signature[1];
    param.ConfigBlock[2] = 0x05;  // user fuses
    param.ConfigBlock[0] = 0x00;  // lock bits
}

ProgramResult Mcu8Job::Run(const std::string& op, const std::string& tags) {
    board.WriteParam(param);
    board.Write("/tmp/failinfo", {});
    return board.Run({.program = MCU8_PROGRAM_PATH,
                      .op = op,
                      .tags = tags,
                      .pcData = ImageData(buffer),
                      .limit = std::chrono::seconds(60)});
}

ProgramResult Mcu8Job::Run(int op, const std::string& tags) {
    return Run(std::to_string(op), tags);
}

void Mcu8Job::StoreProject() const {
    prjbuild::Project project;
    project.param = param;
    project.algo = Bytes(64, 0xA5);
    project.buffers.push_back(buffer);
    board.Write("/tmp/mmc/job.prj", prjbuild::Build(project));
}

Bytes Mcu8Job::ProjectBuffer() const {
    const Bytes file = board.Read("/tmp/mmc/job.prj");
    const PrjInfo info = prjbuild::InfoOf(file);
    return Slice(file, static_cast<size_t>(info.BufOffset[0]), buffer.size());
}

namespace {

Bytes Image(const TestBoard& board) {
    Bytes image = board.Read(kMemory);
    if (image.size() != mcu8isp::ImageBytes(kPreset)) image.assign(mcu8isp::ImageBytes(kPreset), 0);
    return image;
}

}  // namespace

mcu8isp::ImageHeader Mcu8Job::Header() const {
    mcu8isp::ImageHeader h{};
    std::memcpy(&h, Image(board).data(), sizeof h);
    return h;
}

Bytes Mcu8Job::Code() const {
    return Slice(Image(board), sizeof(mcu8isp::ImageHeader), kPreset.codeBytes);
}

Bytes Mcu8Job::Eeprom() const {
    return Slice(Image(board), sizeof(mcu8isp::ImageHeader) + kPreset.codeBytes,
                 kPreset.eepromBytes);
}

Bytes Mcu8Job::UserSignature() const {
    return Slice(Image(board),
                 sizeof(mcu8isp::ImageHeader) + kPreset.codeBytes + kPreset.eepromBytes, 64);
}

void Mcu8Job::SetMemory(const Bytes& code, const Bytes& eeprom, const Bytes& userSignature) const {
    Bytes image(sizeof(mcu8isp::ImageHeader), 0);
    mcu8isp::ImageHeader h{.magic = mcu8isp::kImageMagic, .fuses = 0x0F, .lock = 0, .pad = {}};
    std::memcpy(image.data(), &h, sizeof h);
    image.insert(image.end(), code.begin(), code.end());
    image.insert(image.end(), eeprom.begin(), eeprom.end());
    image.insert(image.end(), userSignature.begin(), userSignature.end());
    board.Write(kMemory, image);
}

mcu8isp::Counters Mcu8Job::Counters() const {
    mcu8isp::Counters c{};
    const Bytes bytes = board.Read("/.board/mcu8isp.stats");
    if (bytes.size() >= sizeof c) std::memcpy(&c, bytes.data(), sizeof c);
    return c;
}
