/*
 * Runs the two chip programs on a simulated board and lets a test prepare and inspect the chip
 * around each run. The chip's memories live in one store file under the board's root, which
 * carries them from run to run. Readers load that file and view it through a Store; setters go
 * through EditStore, which changes the image and writes the whole file back. Setters therefore
 * belong between runs, not during one.
 */
#include "icsp8_board.h"

#include <chrono>
#include <cstring>
#include <stdexcept>

#include "icsp8_store.h"
#include "prjbuild.h"
#include "random_bytes.h"

namespace {

const Icsp8Program kIcsp14{"mcu8_icsp14", ICSP14_PATH};
const Icsp8Program kIcsp12{"mcu8_icsp12", ICSP12_PATH};

constexpr const char* kStoreFile = "/.board/icsp8.mem";
constexpr const char* kProjectFile = "/tmp/mmc/job.prj";
constexpr auto kRunLimit = std::chrono::seconds(110);

// An unknown name throws, so the constructor never binds preset_ to a missing preset.
const sim::icsp8::Preset& Find(const std::string& name) {
    const sim::icsp8::Preset* p = sim::icsp8::FindPreset(name);
    if (!p) throw std::invalid_argument("no preset " + name);
    return *p;
}

}  // namespace

const Icsp8Program& Icsp14() {
    return kIcsp14;
}
const Icsp8Program& Icsp12() {
    return kIcsp12;
}

ParamBlock Icsp8Param(int size, int mode, const char* autoSeq) {
    ParamBlock p = MakeParam("Program,Read,Verify,BlankCheck,Erase,Protect", autoSeq, 0, 0);
    // The level counts tenths of a volt, so 130 is 13.0 V.
    p.VppLevel = 130;
    p.ParamWords[0] = size;
    p.ParamWords[1] = mode;
    // Only the low 8 bits of size fit here, so a size above 255 would differ between the two
    // fields.
    p.ParamBytes[0] = static_cast<uint8_t>(size);
    return p;
}

Bytes Icsp14Buffer(const std::vector<uint16_t>& words, const std::vector<uint8_t>& eeprom) {
    // The buffer reaches just past the last EEPROM pair. Words take two bytes each from 0, so
    // words may hold at most 0xF000 entries before they would run into kEepromAt.
    Bytes b(kEepromAt + 2 * eeprom.size(), 0xFF);
    for (size_t i = 0; i < words.size(); ++i) {
        b[2 * i] = static_cast<uint8_t>(words[i]);
        b[2 * i + 1] = static_cast<uint8_t>(words[i] >> 8);
    }
    for (size_t i = 0; i < eeprom.size(); ++i) {
        b[kEepromAt + 2 * i] = eeprom[i];
        b[kEepromAt + 2 * i + 1] = 0;
    }
    return b;
}

std::vector<uint16_t> RandomWords(size_t n, int bits, unsigned seed) {
    const Bytes r = RandomBytes(2 * n, seed);
    std::vector<uint16_t> words(n);
    for (size_t i = 0; i < n; ++i) {
        // The mask keeps the low bits of a 16-bit value: bytes 0x34 and 0xAB make 0xAB34, which at
        // 12 bits becomes 0xB34.
        words[i] = static_cast<uint16_t>((r[2 * i] | r[2 * i + 1] << 8) & ((1u << bits) - 1));
    }
    return words;
}

Icsp8Board::Icsp8Board(const Icsp8Program& program, const std::string& preset,
                       const std::string& extra, const std::vector<std::string>& trace)
    : TestBoard({.target = "icsp8", .preset = preset, .description = extra, .trace = trace}),
      program_(program),
      preset_(Find(preset)) {}

RunResult Icsp8Board::Run(int op, const ParamBlock& param, const Bytes& buffer) const {
    WriteParam(param);
    // Emptied first, so that a failure line read after the run belongs to this run.
    Write("/tmp/failinfo", {});
    return TestBoard::Run({.program = program_.path,
                           .op = std::to_string(op),
                           .pcData = ImageData(buffer),
                           .limit = kRunLimit});
}

RunResult Icsp8Board::RunFromFile(int op, const ParamBlock& param, const Bytes& buffer) const {
    prjbuild::Project project;
    project.param = param;
    project.buffers.push_back(buffer);
    // The buffer travels inside the project file on the card, which is why the PC side below is
    // given an empty image.
    Write(kProjectFile, prjbuild::Build(project));
    Write("/tmp/failinfo", {});
    return TestBoard::Run({.program = program_.path,
                           .op = std::to_string(op),
                           .tags = "_m10__er1_",
                           .pcData = ImageData({}),
                           .limit = kRunLimit});
}

Bytes Icsp8Board::StoreImage() const {
    Bytes image = Read(kStoreFile);
    // An image of another size than the preset needs is replaced by zeros. This happens in memory;
    // the file changes only when EditStore writes it.
    if (image.size() != sim::icsp8::StoreBytes(preset_)) {
        image.assign(sim::icsp8::StoreBytes(preset_), 0);
    }
    sim::icsp8::Store(image, preset_);  // formats a fresh chip
    return image;
}

template <typename Edit>
void Icsp8Board::EditStore(Edit edit) const {
    Bytes image = StoreImage();
    // The Store works on image in place, so the edits are already in the bytes written below.
    sim::icsp8::Store store(image, preset_);
    edit(store);
    Write(kStoreFile, image);
}

std::vector<uint16_t> Icsp8Board::Words() const {
    Bytes image = StoreImage();
    const sim::icsp8::Store store(image, preset_);
    std::vector<uint16_t> words(preset_.words);
    for (uint32_t i = 0; i < preset_.words; ++i) words[i] = store.Word(i);
    return words;
}

void Icsp8Board::SetWords(const std::vector<uint16_t>& words) const {
    EditStore([&](sim::icsp8::Store& s) {
        // A short vector leaves the remaining words as they were, and entries beyond the chip's
        // size are ignored.
        for (uint32_t i = 0; i < preset_.words && i < words.size(); ++i) s.SetWord(i, words[i]);
    });
}

std::array<uint16_t, 16> Icsp8Board::Config() const {
    Bytes image = StoreImage();
    const sim::icsp8::Store store(image, preset_);
    std::array<uint16_t, 16> config{};
    for (uint32_t i = 0; i < config.size(); ++i) config[i] = store.Config(i);
    return config;
}

void Icsp8Board::SetConfig(size_t cell, uint16_t value) const {
    EditStore([&](sim::icsp8::Store& s) { s.SetConfig(static_cast<uint32_t>(cell), value); });
}

std::vector<uint8_t> Icsp8Board::Eeprom() const {
    Bytes image = StoreImage();
    const sim::icsp8::Store store(image, preset_);
    // The length comes from the chip's profile, so a profile with no EEPROM bytes gives an empty
    // vector.
    std::vector<uint8_t> bytes(preset_.profile->eepromBytes);
    for (uint32_t i = 0; i < bytes.size(); ++i) bytes[i] = store.Eeprom(i);
    return bytes;
}

void Icsp8Board::SetEeprom(const std::vector<uint8_t>& bytes) const {
    EditStore([&](sim::icsp8::Store& s) {
        for (uint32_t i = 0; i < bytes.size() && i < preset_.profile->eepromBytes; ++i) {
            s.SetEeprom(i, bytes[i]);
        }
    });
}

sim::icsp8::Icsp8Stats Icsp8Board::Stats() const {
    sim::icsp8::Icsp8Stats s{};
    const Bytes b = Read("/.board/icsp8.stats");
    // The file holds the struct's raw bytes, so the simulator and this harness must share its
    // layout. A shorter file leaves every counter at zero.
    if (b.size() >= sizeof s) std::memcpy(&s, b.data(), sizeof s);
    return s;
}

std::string Icsp8Board::Breaches() const {
    return ReadText("/.board/icsp8.log");
}
