// The acquire after a reset pulse and the SROM calls with their wait.
#include "framework/engines/swd.h"
#include "framework/framework.h"
#include "srom_program.h"

namespace {
constexpr int kPollFail = 50000, kPollLimit = 60000;
constexpr int kAcquireFail = 1500, kAcquirePasses = 1800;
}  // namespace

void SwdAcquire() {
    GBankAddr.Write8(engine::swd::NRESET, 0);
    DelayUs(10);
    GBankAddr.Write8(engine::swd::NRESET, 1);
    DelayUs(10);
    for (int pass = 1; pass <= kAcquirePasses; ++pass) {
        SwdLineReset();
        const IdcodeRead id = SwdReadIdcode();
        if (id.ack == 1 && id.code == kIdcode && id.parity == id.parityBit) break;
        if (pass == kAcquireFail) {
            Fail(kAcquireFail, static_cast<int16_t>(id.ack), static_cast<int16_t>(id.code));
            return;
        }
        DelayUs(1);
    }
    SwdWrite(kReqCtrlStatWrite, 0x54000000);  // system and debug power-up, debug reset
    SwdWrite(kReqSelectWrite, 0);
    SwdWrite(kReqCswWrite, 2);  // 32-bit, no increment
    SwdMemWrite(kTestMode, 0x80000000);
    const uint32_t v = SwdMemRead(kTestMode);
    if (SromLinkFailed) return;
    if (!(v & 0x80000000)) {
        Fail(static_cast<int32_t>(v), static_cast<int16_t>(v), static_cast<int16_t>(v));
        return;
    }
    for (int i = 1; i <= kPollLimit; ++i) {
        const uint32_t sysreq = SwdMemRead(kSysreq);
        if (SromLinkFailed || !(sysreq & 0x10000000)) return;
        if (i == kPollFail) {
            Fail(static_cast<int32_t>(sysreq & 0x10000000), static_cast<int16_t>(kPollFail), 0);
            return;
        }
        DelayUs(200);
    }
}

uint32_t SromWait() {
    for (int count = 1; count <= kPollLimit; ++count) {
        const uint32_t sysreq = SwdMemRead(kSysreq);
        if (SromLinkFailed) return 0;
        if (!(sysreq & 0x90000000)) break;
        if (count == kPollFail) {
            Fail(static_cast<int32_t>(sysreq & 0x90000000), 0, 0);
            return 0;
        }
        DelayUs(200);
        LcdHex(84, static_cast<uint8_t>(count >> 8));
        LcdHex(86, static_cast<uint8_t>(count));
    }
    const uint32_t sysarg = SwdMemRead(kSysarg);
    if (SromLinkFailed) return 0;
    if ((sysarg >> 28) != 0xA) Fail(static_cast<int32_t>(sysarg), 0, 0);
    return sysarg;
}

uint32_t SromCall(uint32_t sysarg, uint32_t sysreq) {
    SwdMemWrite(kSysarg, sysarg);
    SwdMemWrite(kSysreq, sysreq);
    return SromWait();
}

void SromEraseAll() {
    SwdMemWrite(kParamBlock, 0xDDB6);
    SromCall(kParamBlock, 0x8000000A);
}
