#include "ctl_board.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "direct_flash.h"
#include "flash_controller.h"
#include "halfword_flash.h"
#include "iap_flash.h"
#include "job_param.h"
#include "keyed_flash.h"
#include "pecr_flash.h"
#include "region_store.h"
#include "srom_flash.h"

namespace {

using sim::swd::FlashKind;
using sim::swd::StoreRegion;

const CtlProgram kHalfWord{"halfword", HALFWORD_PATH, "m0-halfword-64k",
                           "ReadId,Program,Read,Verify,Erase,BlankCheck,Option_Byte,Option_Read"};
const CtlProgram kEeprom{"eeprom", EEPROM_PATH, "m3-eeprom-128k",
                         "ReadId,Program,Read,Verify,BlankCk,Erase,EE_Prog,EE_Read,EE_Ver,"
                         "EE_Blank,Opt_Write,Opt_Read"};
const CtlProgram kKeyed{"keyedcmd", KEYEDCMD_PATH, "m4-keyed-128k",
                        "ReadId,Program,Read,Verify,Erase,BlankCheck,Security"};
const CtlProgram kDirect{"directwrite", DIRECTWRITE_PATH, "m4-direct-256k",
                         "ReadId,Program,Read,Verify,Erase,BlankCheck"};
const CtlProgram kIap{"iap", IAP_PATH, "m4-iap-512k",
                      "ReadId,Program,Read,Verify,Erase,BlankCheck"};
const CtlProgram kSrom{"srom", SROM_PATH, "m0-srom-32k",
                       "Read_Id,Program,Read,Verify,BlankCheck,Erase,Protect,Read_Protect"};

constexpr const char* kStoreFile = "/.board/cortexm-swd.mem";

// The controller's regions and magic, as its own header gives them.
struct StoreShape {
    std::vector<StoreRegion> regions;
    uint32_t magic;
};
template <typename Controller>
StoreShape ShapeOf(const sim::swd::FlashSpec& f) {
    const auto layout = Controller::Layout(f);
    return {{layout.begin(), layout.end()}, Controller::kMagic};
}
StoreShape Shape(const sim::swd::FlashSpec& f) {
    switch (f.kind) {
        case FlashKind::kHalfWord:
            return ShapeOf<sim::swd::HalfWordFlashController>(f);
        case FlashKind::kPecr:
            return ShapeOf<sim::swd::PecrFlashController>(f);
        case FlashKind::kKeyedCommand:
            return ShapeOf<sim::swd::KeyedFlashController>(f);
        case FlashKind::kIap:
            return ShapeOf<sim::swd::IapFlashController>(f);
        case FlashKind::kSrom:
            return ShapeOf<sim::swd::SromFlashController>(f);
        default:
            return ShapeOf<sim::swd::DirectFlashController>(f);
    }
}

}  // namespace

const CtlProgram& HalfWord() {
    return kHalfWord;
}
const CtlProgram& Eeprom() {
    return kEeprom;
}
const CtlProgram& KeyedCmd() {
    return kKeyed;
}
const CtlProgram& DirectWrite() {
    return kDirect;
}
const CtlProgram& Iap() {
    return kIap;
}
const CtlProgram& Srom() {
    return kSrom;
}

ParamBlock CtlParam(const CtlProgram& program, int64_t length0, int64_t length1,
                    const char* autoSeq) {
    ParamBlock p = MakeParam(program.opNames, autoSeq, 0, length0);
    p.AreaStart[1] = 0;
    p.AreaLength[1] = length1;
    p.AreaEnd[1] = length1 - 1;
    const uint32_t dpidr = sim::swd::FindPreset(program.preset)->dpidr;
    p.IdMaker = static_cast<int32_t>((dpidr >> 20) & 0xFF);
    p.IdDevice = static_cast<int32_t>(dpidr & 0xFFF);
    return p;
}

CtlBoard::CtlBoard(const CtlProgram& program, const std::string& extra,
                   std::vector<std::string> trace)
    : program_(program),
      chip_(*sim::swd::FindPreset(program.preset)),
      box_({.target = "cortexm-swd",
            .preset = program.preset,
            .description = extra,
            .fpga = "SWD",
            .trace = std::move(trace)}) {}

ProbeResult CtlBoard::Run(int op, const std::string& tags, PcData pcData) const {
    return box_.Run({.program = program_.path,
                     .project = "swd.prj",
                     .op = std::to_string(op),
                     .tags = tags,
                     .pcData = std::move(pcData),
                     .advanceAddress = false});
}

// The chip's memory file, as the controller lays it out and formats a fresh one.
Bytes CtlBoard::Store() const {
    Bytes image = box_.Read(kStoreFile);
    if (image.size() != sim::swd::FlashStoreBytes(chip_.flash))
        image.assign(sim::swd::FlashStoreBytes(chip_.flash), 0x00);
    sim::swd::MakeFlashController(chip_.flash, image);
    return image;
}

Bytes CtlBoard::Region(size_t index) const {
    Bytes image = Store();
    const StoreShape shape = Shape(chip_.flash);
    auto r = sim::swd::RegionStore(image, shape.magic, shape.regions).Region(index);
    return Bytes(r.begin(), r.end());
}

void CtlBoard::SetRegion(size_t index, size_t at, const Bytes& bytes) const {
    Bytes image = Store();
    const StoreShape shape = Shape(chip_.flash);
    auto r = sim::swd::RegionStore(image, shape.magic, shape.regions).Region(index);
    std::memcpy(r.data() + at, bytes.data(), bytes.size());
    box_.Write(kStoreFile, image);
}

uint64_t CtlBoard::Stat(int word) const {
    const Bytes stats = box_.Read("/.board/swd_engine.stats");
    uint64_t v = 0;
    if (stats.size() >= 8u * (word + 1)) std::memcpy(&v, stats.data() + 8 * word, 8);
    return v;
}

int CtlBoard::RisingEdges(int pid, const std::string& line) const {
    std::ifstream vcd(box_.TraceOf(pid));
    std::string text, id;
    int edges = 0, level = -1;
    while (std::getline(vcd, text)) {
        std::istringstream words(text);
        std::string w, kind, size, code, name;
        if (text.rfind("$var", 0) == 0) {
            words >> w >> kind >> size >> code >> name;
            if (name == line) id = code;
        } else if (!id.empty() && text.size() == 1 + id.size() && text.substr(1) == id &&
                   (text[0] == '0' || text[0] == '1')) {
            const int now = text[0] - '0';
            if (now == 1 && level == 0) ++edges;
            level = now;
        } else if (!id.empty()) {
            // Several changes may share a line in a dump; look for each.
            for (std::string item; words >> item;)
                if (item.size() == 1 + id.size() && item.substr(1) == id) {
                    const int now = item[0] - '0';
                    if (now == 1 && level == 0) ++edges;
                    level = now;
                }
        }
    }
    return edges;
}

std::string FailLine(int op, int32_t a, int16_t b, int16_t c) {
    char line[48];
    std::snprintf(line, sizeof line, "%d:%06X-%04X-%04X\n", op, static_cast<unsigned>(a),
                  static_cast<unsigned>(static_cast<int>(b)),
                  static_cast<unsigned>(static_cast<int>(c)));
    return line;
}
