#include "swd_board.h"

#include <algorithm>
#include <cstring>

namespace {

const SwdProgram kDual{"mcu32_swd_dualbank", DUALBANK_PATH, "m4-dual-2m", 2u << 20, true};
const SwdProgram kSingle{"mcu32_swd_singlebank", SINGLEBANK_PATH, "m4-single-1m", 1u << 20, false};
const SwdProgram kStrict{"mcu32_swd_singlebank_strict", SINGLEBANK_STRICT_PATH, "m4-single-512k",
                         512u << 10, false};
const SwdProgram kRetry{"swd_retry_probe", RETRY_PROBE_PATH, "m4-dual-2m", 2u << 20, true};

constexpr const char* kStoreFile = "/.board/cortexm-swd.mem";

}  // namespace

const SwdProgram& DualBank() {
    return kDual;
}
const SwdProgram& SingleBank() {
    return kSingle;
}
const SwdProgram& SingleBankStrict() {
    return kStrict;
}
const SwdProgram& RetryProbe() {
    return kRetry;
}

ParamBlock SwdParam(int64_t start0, int64_t length0, int64_t otpLength, const char* autoSeq) {
    ParamBlock p{};
    std::strcpy(p.DeviceName, "CORTEXM");
    std::strcpy(p.OpNames,
                "ReadId,Program,Read,Verify,BlankCk,Erase,Option_Byte,OTP_Prog,OTP_Read,"
                "OTP_Veri,OTP_Blank,OTP_Lock");
    std::memcpy(p.AutoSeq, autoSeq, std::min(std::strlen(autoSeq), sizeof p.AutoSeq));
    p.AreaStart[0] = start0;
    p.AreaLength[0] = length0;
    p.AreaEnd[0] = start0 + length0 - 1;
    p.AreaStart[1] = 0;
    p.AreaLength[1] = otpLength;
    p.AreaEnd[1] = otpLength - 1;
    p.VccLevel = 33;
    p.Vcc2Level = 33;
    p.IdMaker = kIdMaker;
    p.IdDevice = kIdDevice;
    return p;
}

SwdBoard::SwdBoard(const SwdProgram& program, const std::string& extra)
    : program_(program),
      box_({.target = "cortexm-swd",
            .preset = program.preset,
            .description = extra,
            .fpga = "SWD"}) {}

ProbeResult SwdBoard::Run(const std::string& op, const std::string& tags, PcData pcData) const {
    return box_.Run({.program = program_.path,
                     .project = "swd.prj",
                     .op = op,
                     .tags = tags,
                     .pcData = std::move(pcData),
                     .advanceAddress = false,
                     .limit = runLimit_});
}

PcData FromImage(const Bytes& image, int64_t start) {
    return [&image, start](int, uint64_t at, int n) {
        const long from = static_cast<long>(at) - static_cast<long>(start);
        return Bytes(image.begin() + from, image.begin() + from + n);
    };
}

Bytes SwdBoard::Store() const {
    Bytes image = box_.Read(kStoreFile);
    if (image.size() != sim::swd::SectorFlashStoreBytes(program_.flashBytes))
        image.assign(sim::swd::SectorFlashStoreBytes(program_.flashBytes), 0xFF);
    sim::swd::SectorFlashStore(image, program_.flashBytes);  // formats a fresh chip
    return image;
}

void SwdBoard::SetStore(const Bytes& image) const {
    box_.Write(kStoreFile, image);
}

template <typename F>
void SwdBoard::Edit(F edit) const {
    Bytes image = Store();
    sim::swd::SectorFlashStore store(image, program_.flashBytes);
    edit(store);
    SetStore(image);
}

Bytes SwdBoard::Flash(uint32_t at, size_t count) const {
    Bytes image = Store();
    auto flash = sim::swd::SectorFlashStore(image, program_.flashBytes).Flash().subspan(at, count);
    return Bytes(flash.begin(), flash.end());
}

void SwdBoard::SetFlash(uint32_t at, const Bytes& bytes) const {
    Edit([&](sim::swd::SectorFlashStore& s) {
        std::copy(bytes.begin(), bytes.end(), s.Flash().begin() + at);
    });
}

sim::swd::OptionBytes SwdBoard::Options() const {
    Bytes image = Store();
    return sim::swd::SectorFlashStore(image, program_.flashBytes).Options();
}

void SwdBoard::SetOptions(const sim::swd::OptionBytes& options) const {
    Edit([&](sim::swd::SectorFlashStore& s) { s.SetOptions(options); });
}

Bytes SwdBoard::Otp() const {
    Bytes image = Store();
    auto otp = sim::swd::SectorFlashStore(image, program_.flashBytes).Otp();
    return Bytes(otp.begin(), otp.end());
}

Bytes SwdBoard::OtpLock() const {
    Bytes image = Store();
    auto lock = sim::swd::SectorFlashStore(image, program_.flashBytes).OtpLock();
    return Bytes(lock.begin(), lock.end());
}

uint64_t SwdBoard::ClockEdges() const {
    const Bytes stats = box_.Read("/.board/swd_engine.stats");
    uint64_t v = 0;
    if (stats.size() >= 8) std::memcpy(&v, stats.data(), 8);
    return v;
}

uint64_t SwdBoard::Contentions() const {
    const Bytes stats = box_.Read("/.board/swd_engine.stats");
    uint64_t v = 0;
    if (stats.size() >= 16) std::memcpy(&v, stats.data() + 8, 8);
    return v;
}
