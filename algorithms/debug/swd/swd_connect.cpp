// Debug power-up, halt and reset of the core.
#include "framework/engines/swd.h"
#include "framework/framework.h"
#include "swd_engine.h"

bool SwdDebugPowerUp() {
    SwdDpRead(kDpIdcode);
    SwdDpWrite(kDpAbort, 0x1E);  // clear the sticky compare, error, write-data and overrun flags
    SwdDpWrite(kDpCtrlStat, SwdDpRead(kDpCtrlStat) | 0x50000000);
    const uint32_t status = SwdDpRead(kDpCtrlStat);
    // A transfer failed and FailExit returned (the AUTO blank-check retry): that failure is the
    // one reported, so no check below may report a second from the zeros the link now gives.
    if (SwdLinkFailed) return false;
    const bool poweredUp = SwdConfig.strictPowerUp ? status == 0xF0000000 : (status >> 28) == 0xF;
    if (!poweredUp) {
        SendText("POWER UP Error");
        FailExit(0, static_cast<int16_t>(status & 0xFFFF), 0);
        SwdLinkFailed = 1;  // only reached in the AUTO blank-check retry
        return false;
    }
    SwdApRead(kApIdr);
    SwdApRead(kApIdr);
    return !SwdLinkFailed;
}

bool SwdHaltCore() {
    SwdMemWrite32(kDhcsr, 0xA05F0003);  // key, C_HALT, C_DEBUGEN
    const uint32_t dhcsr = SwdMemRead32(kDhcsr);
    if (SwdLinkFailed) return false;
    if ((dhcsr & 0x20003) != 0x20003) {
        SendText("Debug Halt Error");
        FailExit(1, 1, 1);
        SwdLinkFailed = 1;
        return false;
    }
    return true;
}

void SwdEngineConnectHalt() {
    if (!SwdDebugPowerUp()) return;
    GBankAddr.Write8(engine::swd::NRESET, 1);  // reset released
    DelayMs(1);
    if (!SwdHaltCore()) return;
    SwdMemWrite32(kDemcr, 0x01000511);  // TRCENA, catch reset and the fault vectors
    SwdMemWrite32(kAircr, 0x05FA0004);  // system reset: the core stops at its reset vector
    for (const SwdMemWord& w : SwdConfig.connectWrites) SwdMemWrite32(w.addr, w.value);
}

void SwdConnectHalt() {
    SwdConfig.connectHalt();
}
