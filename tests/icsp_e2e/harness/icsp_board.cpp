#include "icsp_board.h"

#include <chrono>
#include <cstring>
#include <functional>
#include <stdexcept>

#include "icsp16_store.h"
#include "prjbuild.h"
#include "random_bytes.h"

namespace {

const IcspProgram kCfgreg{"mcu16_icsp24_cfgreg", CFGREG_PATH};
const IcspProgram kCfgregLite{"mcu16_icsp24_cfgreg_lite", CFGREG_LITE_PATH};
const IcspProgram kCfgword256k{"mcu16_icsp24_cfgword_256k", CFGWORD_256K_PATH};
const IcspProgram kCfgword128k{"mcu16_icsp24_cfgword_128k", CFGWORD_128K_PATH};
const IcspProgram kExec{"mcu16_icsp24_exec", EXEC_PATH};
const IcspProgram kPlain{"mcu16_icsp24_plain", PLAIN_PATH};

constexpr const char* kStoreFile = "/.board/icsp16.mem";
constexpr const char* kProjectFile = "/tmp/mmc/job.prj";
// A walk of the largest chips takes several seconds, many times that under the sanitizers.
constexpr auto kRunLimit = std::chrono::seconds(110);

const sim::icsp16::Preset& Find(const std::string& name) {
    const sim::icsp16::Preset* p = sim::icsp16::FindPreset(name);
    if (!p) throw std::invalid_argument("no preset " + name);
    return *p;
}

}  // namespace

const IcspProgram& Cfgreg() {
    return kCfgreg;
}
const IcspProgram& CfgregLite() {
    return kCfgregLite;
}
const IcspProgram& Cfgword256k() {
    return kCfgword256k;
}
const IcspProgram& Cfgword128k() {
    return kCfgword128k;
}
const IcspProgram& Exec() {
    return kExec;
}
const IcspProgram& Plain() {
    return kPlain;
}

ParamBlock IcspParam(uint16_t deviceId, std::array<int32_t, 4> words, const char* autoSeq) {
    ParamBlock p = MakeParam("ReadId,Program,Read,Verify,BlankCheck,Erase,Security", autoSeq, 0, 0);
    p.IdDevice = deviceId;
    for (size_t i = 0; i < words.size(); ++i) p.ParamWords[i] = words[i];
    return p;
}

Bytes InstructionImage(uint32_t instructions, unsigned seed) {
    return RandomBytes(4 * size_t{instructions}, seed);
}

Bytes WithoutPads(Bytes image) {
    for (size_t i = 3; i < image.size(); i += 4) image[i] = 0;
    return image;
}

Bytes ErasedImage(uint32_t instructions) {
    Bytes b(4 * size_t{instructions}, 0xFF);
    return WithoutPads(b);
}

IcspBoard::IcspBoard(const IcspProgram& program, const std::string& preset,
                     const std::string& extra, const std::vector<std::string>& trace)
    : TestBoard({.target = "icsp16", .preset = preset, .description = extra, .trace = trace}),
      program_(program),
      preset_(Find(preset)) {}

RunResult IcspBoard::Run(int op, const ParamBlock& param, const Bytes& image,
                         const std::string& tags) const {
    WriteParam(param);
    return RunOp(op, ImageData(image), tags);
}

RunResult IcspBoard::RunOp(int op, const PcData& pcData, const std::string& tags) const {
    Write("/tmp/failinfo", {});
    return TestBoard::Run({.program = program_.path,
                           .op = std::to_string(op),
                           .tags = tags,
                           .pcData = pcData,
                           .limit = kRunLimit});
}

RunResult IcspBoard::RunFromFile(int op, const ParamBlock& param, const Bytes& image) const {
    prjbuild::Project project;
    project.param = param;
    project.buffers.push_back(image);
    Write(kProjectFile, prjbuild::Build(project));
    return RunOp(op, ImageData({}), "_m10__er1_");
}

Bytes IcspBoard::ProjectBuffer() const {
    const Bytes file = Read(kProjectFile);
    const PrjInfo info = prjbuild::InfoOf(file);
    const auto from = static_cast<size_t>(info.BufOffset[0]);
    const auto size = static_cast<size_t>(info.BufSize[0]);
    if (file.size() < from + size) return {};
    return Bytes(file.begin() + static_cast<long>(from),
                 file.begin() + static_cast<long>(from + size));
}

Bytes IcspBoard::StoreImage() const {
    Bytes image = Read(kStoreFile);
    if (image.size() != sim::icsp16::StoreBytes(preset_)) {
        image.assign(sim::icsp16::StoreBytes(preset_), 0);
    }
    sim::icsp16::Store(image, preset_);  // formats a fresh chip
    return image;
}

template <typename Edit>
void IcspBoard::EditStore(Edit edit) const {
    Bytes image = StoreImage();
    sim::icsp16::Store store(image, preset_);
    edit(store);
    Write(kStoreFile, image);
}

namespace {

Bytes Instructions(uint32_t n, const std::function<uint32_t(uint32_t)>& word) {
    Bytes b;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t w = word(i);
        b.insert(b.end(), {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8),
                           static_cast<uint8_t>(w >> 16), 0});
    }
    return b;
}

uint32_t WordAt(const Bytes& image, uint32_t i) {
    return image[4 * i] | image[4 * i + 1] << 8 | image[4 * i + 2] << 16;
}

}  // namespace

Bytes IcspBoard::Memory() const {
    Bytes image = StoreImage();
    const sim::icsp16::Store store(image, preset_);
    return Instructions(preset_.instructions, [&](uint32_t i) { return store.Word(i); });
}

void IcspBoard::SetMemory(const Bytes& memory) const {
    EditStore([&](sim::icsp16::Store& s) {
        for (uint32_t i = 0; i < preset_.instructions && 4 * i + 2 < memory.size(); ++i) {
            s.SetWord(i, WordAt(memory, i));
        }
    });
}

Bytes IcspBoard::Executive() const {
    Bytes image = StoreImage();
    const sim::icsp16::Store store(image, preset_);
    return Instructions(preset_.executive, [&](uint32_t i) { return store.Executive(i); });
}

void IcspBoard::SetExecutive(const Bytes& memory) const {
    EditStore([&](sim::icsp16::Store& s) {
        for (uint32_t i = 0; i < preset_.executive && 4 * i + 2 < memory.size(); ++i) {
            s.SetExecutive(i, WordAt(memory, i));
        }
    });
}

uint8_t IcspBoard::Config(int i) const {
    Bytes image = StoreImage();
    return sim::icsp16::Store(image, preset_).Config(i);
}

void IcspBoard::SetConfig(int i, uint8_t value) const {
    EditStore([&](sim::icsp16::Store& s) { s.SetConfig(i, value); });
}

uint32_t IcspBoard::KeptWord() const {
    Bytes image = StoreImage();
    return sim::icsp16::Store(image, preset_).Kept();
}

sim::icsp16::Icsp16Stats IcspBoard::Stats() const {
    sim::icsp16::Icsp16Stats s{};
    const Bytes b = Read("/.board/icsp16.stats");
    if (b.size() >= sizeof s) std::memcpy(&s, b.data(), sizeof s);
    return s;
}

std::string IcspBoard::Breaches() const {
    return ReadText("/.board/icsp16.log");
}
