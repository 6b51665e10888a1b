#include "c2_job.h"

#include <algorithm>
#include <cstring>

#include "board_state.h"
#include "framework/regs.h"
#include "pcpeer.h"
#include "project_file.h"
#include "random_bytes.h"
#include "text_lines.h"

namespace {

constexpr const char* kStore = "/.board/c2.mem";
constexpr const char* kProject = "/tmp/mmc/job.prj";

sim::c2::C2Preset Find(const std::string& name) {
    const auto p = sim::c2::FindPreset(name);
    if (!p) std::abort();
    return *p;
}

}  // namespace

C2Job::C2Job(const std::string& extra, const C2Mode& mode, const std::string& preset)
    : mode(mode),
      preset(Find(preset)),
      board({.target = "c2", .preset = preset, .description = extra}),
      param(MakeParam("ReadId,Read,BlankCheck,Program,Verify,Erase,Security", "", 0, kC2Flash)),
      image(RandomBytes(kC2Flash, 5)) {
    param.IdDevice = this->preset.deviceId;
    param.ParamBytes[2] = 0x3D;
    param.ParamBytes[3] = 0xFE;
}

ProgramResult C2Job::Run(const std::string& op, const RecordWatch& watch) const {
    board.WriteParam(param);
    if (!mode.remote) board.Write(kProject, BuildProjectFile(param, {image}));
    board.Write("/tmp/failinfo", {});
    return board.Run({.program = MCU8_C2_PATH,
                      .op = op,
                      .tags = mode.tags,
                      .pcData = ImageData(image),
                      .watch = watch,
                      .limit = std::chrono::seconds(60)});
}

Bytes C2Job::Flash() const {
    const Bytes store = board.Read(kStore);
    if (store.size() != sim::c2::StoreBytes(preset)) return Bytes(kC2Flash, 0xFF);
    return Bytes(store.begin() + sim::c2::kStoreHeaderBytes, store.end());
}

void C2Job::SetFlash(const Bytes& flash) const {
    Bytes store(sim::c2::StoreBytes(preset), 0xFF);
    std::fill(store.begin(), store.begin() + sim::c2::kStoreHeaderBytes, 0);
    std::memcpy(store.data(), &sim::c2::kStoreMagic, sizeof sim::c2::kStoreMagic);
    std::copy(flash.begin(), flash.begin() + std::min(flash.size(), size_t{kC2Flash}),
              store.begin() + sim::c2::kStoreHeaderBytes);
    board.Write(kStore, store);
}

sim::c2::WireStats C2Job::Stats() const {
    sim::c2::WireStats s{};
    const Bytes b = board.Read("/.board/c2.stats");
    if (b.size() == sizeof s) std::memcpy(&s, b.data(), sizeof s);
    return s;
}

Bytes C2Job::ReadBack(const ProgramResult& r) const {
    if (mode.remote) return r.readBack;
    const Bytes file = board.Read(kProject);
    const size_t at = BufferOffset({image}, 0);
    if (file.size() < at + kC2Flash) return {};
    return Bytes(file.begin() + static_cast<long>(at),
                 file.begin() + static_cast<long>(at) + kC2Flash);
}

bool C2Job::Powered() const {
    return pcpeer::Peer(board.Root()).Supply(1).on;
}

uint32_t C2Job::IntMask() const {
    return sim::StateAt(board.Root()).intctl[regs::INTMSK / 4] &
           (regs::INTMSK_TIMER4 | regs::INTMSK_EINT8_23);
}

std::vector<std::string> ConsoleLines(const ProgramResult& r) {
    std::vector<std::string> own;
    for (const std::string& line : Lines(r.out))
        if (line.empty() || line[0] != '#') own.push_back(line);
    return own;
}
