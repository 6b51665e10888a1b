// The handlers of both flash-FPGA programs, step by step as the variant says.
#include <cstdint>
#include <functional>
#include <vector>

#include "fpga_jtag.h"
#include "framework/framework.h"
#include "tap_pins.h"

namespace {

const FpgaJtagVariant& V = FpgaVariant;
using Bits = std::vector<uint8_t>;

enum class Mode : uint8_t { kRead, kVerify, kBlank };

void Wait(const TapWait& w) {
    tap::IdleClocks(w.idleClocks);
    DelayMs(w.ms);
}

void Fetch(int64_t bytes) {
    GetBufWhole(bytes);
}

// The next n buffer bytes' bit 0, in order.
Bits TakeBits(int n) {
    Bits b(static_cast<size_t>(n));
    for (uint8_t& bit : b) bit = GetByte() & 1;
    return b;
}

// Bytes packed most significant bit first: bit i is bit 7 - (i mod 8) of byte i / 8.
Bits Unpack(int n) {
    Bits b(static_cast<size_t>(n));
    uint8_t byte = 0;
    for (int i = 0; i < n; ++i) {
        if (i % 8 == 0) byte = GetByte();
        b[static_cast<size_t>(i)] = byte >> (7 - i % 8) & 1;
    }
    return b;
}
void Pack(const Bits& b) {
    for (size_t i = 0; i < b.size(); i += 8) {
        uint8_t byte = 0;
        for (size_t k = 0; k < 8 && i + k < b.size(); ++k) byte |= b[i + k] << (7 - k);
        PutByte(byte);
    }
}

Bits Reversed(Bits b) {
    return Bits(b.rbegin(), b.rend());
}

void PowerOnEnable() {
    const JtagGeometry g = ReadGeometry();
    TargetPowerOn();
    tap::ShiftIr(V.op.preload);
    tap::DrWrite(g.bsrBits, [](int) { return 1; });
    tap::ShiftIr(V.op.enable);
    if (V.enableOperand != kNone) tap::DrWriteByte(static_cast<uint8_t>(V.enableOperand));
    Wait({V.idle, 10});
}

void InitAddress() {
    tap::ShiftIr(V.op.addressInit);
    if (V.addressOperand == kNone) return;
    tap::DrWriteByte(static_cast<uint8_t>(V.addressOperand));
    tap::IdleClocks(V.idle);
}

// Polls the busy flag after its instruction; false, after JtagFinish(true) returned, when it
// never read ready. The pause-shaped poll ends in Update-DR, or with toIdle in Run-Test/Idle.
bool PollBusy(const BusyPoll& p, bool toIdle) {
    for (int round = 1; round <= p.rounds; ++round) {
        Wait(p.beforeRound);
        int bit = 0;
        if (V.pausePoll) {
            tap::ToShiftDr();
            bit = tap::Tdo();
            tap::Tms(1);
            tap::Clock();  // Exit1-DR
            tap::Tms(0);
            tap::Clock();  // Pause-DR
        } else {
            tap::Tdi(0);
            tap::DrRead(1, [&bit](int, int b) {
                bit = b;
                return true;
            });
        }
        DelayMs(p.msAfterRead);
        if (V.pausePoll) {
            tap::Tms(1);
            tap::Clock();  // Exit2-DR
            tap::Clock();  // Update-DR
        }
        if (bit == V.readyLevel) {
            if (V.pausePoll && toIdle) tap::IdleClocks(1);
            return true;
        }
    }
    JtagFinish(true);
    return false;
}

bool StatusCheck() {
    tap::ShiftIr(static_cast<uint32_t>(V.op.status));
    Wait({V.idle, 1});
    int bit = 0;
    tap::DrRead(1, [&bit](int, int b) {
        bit = b;
        return true;
    });
    if (bit == 0) return true;
    tap::LastExpected = 0;
    JtagFinish(true);
    return false;
}

// The captured instruction bits 2..0 must read 101 (program done): shifted in with bypass.
bool CapturedIrCheck() {
    const uint32_t captured = tap::ShiftIr(V.op.bypass);
    constexpr uint32_t kDone = 0x5;
    for (int k = 0; k < 3; ++k) {
        tap::LastExpected = kDone >> k & 1;
        tap::LastRead = captured >> k & 1;
        if (tap::LastExpected != tap::LastRead) {
            JtagFinish(true);
            return false;
        }
    }
    return true;
}

// One DR read of n bits into out; kVerify and kBlank compare each as it comes with
// expected(i) and fail at the first difference. False after a failure whose FailExit
// returned.
bool ScanDr(int n, Mode mode, const std::function<int(int)>& expected, Bits& out) {
    out.assign(static_cast<size_t>(n), 0);
    return tap::DrRead(n, [&](int i, int bit) {
        out[static_cast<size_t>(i)] = static_cast<uint8_t>(bit);
        if (mode == Mode::kRead) return true;
        tap::LastExpected = expected(i) & 1;
        if (tap::LastExpected == bit) return true;
        JtagFinish(true);
        return false;
    });
}

// Read, Verify and BlankCheck: every row, the registers beside them, the user code and the
// extra block, in the order Read stores them.
void ReadBack(Mode mode) {
    const JtagGeometry g = ReadGeometry();
    const bool verify = mode == Mode::kVerify, read = mode == Mode::kRead;
    auto zero = [](int) { return 0; };
    Bits bits;
    if (mode != Mode::kBlank) SetBufAddr(0, 0);
    if (verify && !V.rowByRow) Fetch(g.areaBytes);
    PowerOnEnable();
    InitAddress();
    Wait(verify ? V.verifySetup : V.readSetup);
    tap::ShiftIr(V.op.readRow);
    for (int row = 0; row < g.rows; ++row) {
        Wait({V.idle, 1});
        if (verify && V.rowByRow) Fetch(g.rowBits);
        const std::function<int(int)> next = [](int) { return GetByte(); };
        if (!ScanDr(g.rowBits, mode, verify ? next : zero, bits)) return;
        if (read) {
            for (uint8_t b : bits) PutByte(b);
            if (V.rowByRow) PutBuf(g.rowBits);
        }
        Progress(row, g.rows - 1);
    }
    for (int p = 0; p < V.partCount; ++p) {
        const FpgaPart& part = V.parts[p];
        Bits want;
        if (verify) {
            if (part.ownTransfer) Fetch(part.bits);
            want = TakeBits(part.bits);
            if (part.lastByteFirst) want = Reversed(want);
        }
        tap::ShiftIr(part.read);
        Wait(part.beforeRead);
        if (!ScanDr(part.bits, mode,
                    verify ? std::function<int(int)>(
                                 [&](int i) { return want[static_cast<size_t>(i)]; })
                           : zero,
                    bits))
            return;
        if (read) {
            for (uint8_t b : part.lastByteFirst ? Reversed(bits) : bits) PutByte(b);
        }
        if (part.statusAfterRead && !StatusCheck()) return;
        if (read && part.ownTransfer) PutBuf(part.bits);
    }
    if (read && !V.rowByRow) PutBuf(static_cast<int>(g.areaBytes));

    struct Tail {
        int area;
        int instruction;
        int bits;
        int blank;
    };
    const Tail tails[] = {{1, V.op.readUser, 32, 0}, {2, V.op.readExtra, g.extraBits, 1}};
    for (const Tail& t : tails) {
        if (t.instruction == kNone) continue;
        Bits want;
        if (mode != Mode::kBlank) SetBufAddr(0, t.area);
        if (verify) {
            Fetch(t.bits / 8);
            want = Unpack(t.bits);
        }
        tap::ShiftIr(static_cast<uint32_t>(t.instruction));
        Wait({V.idle, 1});
        const int blank = t.blank;
        if (!ScanDr(t.bits, mode,
                    verify ? std::function<int(int)>(
                                 [&](int i) { return want[static_cast<size_t>(i)]; })
                           : std::function<int(int)>([blank](int) { return blank; }),
                    bits))
            return;
        if (read) {
            Pack(bits);
            PutBuf(t.bits / 8);
        }
    }
    JtagFinish(false);
}

}  // namespace

void Program() {
    const JtagGeometry g = ReadGeometry();
    SetBufAddr(0, 0);
    if (!V.rowByRow) Fetch(g.areaBytes);
    PowerOnEnable();
    InitAddress();
    for (int row = 0; row < g.rows; ++row) {
        if (V.rowByRow) Fetch(g.rowBits);
        if (V.rowsThroughPauseIr) {
            tap::ShiftIrPauseToShiftDr(V.op.programRow);
        } else {
            tap::ShiftIr(V.op.programRow);
            tap::ToShiftDr();
        }
        // The write ends in Update-DR and Run-Test/Idle by itself: one update per row.
        tap::WriteBits(g.rowBits, [](int) { return GetByte(); });
        Wait(V.afterRowWrite);
        tap::ShiftIr(V.op.busyFlag);
        tap::IdleClocks(V.idleAfterBusyInstruction);
        if (!PollBusy(V.rowPoll, false)) return;
        Progress(row, g.rows - 1);
    }
    for (int p = 0; p < V.partCount; ++p) {
        const FpgaPart& part = V.parts[p];
        if (part.ownTransfer) Fetch(part.bits);
        Bits bits = TakeBits(part.bits);
        if (part.lastByteFirst) bits = Reversed(bits);
        tap::ShiftIr(part.program);
        tap::DrWrite(part.bits, [&bits](int i) { return bits[static_cast<size_t>(i)]; });
        if (part.polled) {
            // The poll reads the busy flag, so its instruction comes first.
            tap::ShiftIr(V.op.busyFlag);
            if (!PollBusy(V.featurePoll, true)) return;
        } else {
            Wait(part.afterWrite);
            tap::ShiftIr(part.read);
            Wait(part.beforeRead);
        }
    }
    SetBufAddr(0, 1);
    Fetch(4);
    const Bits user = Unpack(32);
    tap::ShiftIr(V.op.programUser);
    tap::DrWrite(32, [&user](int i) { return user[static_cast<size_t>(i)]; });
    Wait(V.afterUserWrite);
    if (V.userReadBack) {
        tap::ShiftIr(V.op.readUser);
        Wait(V.afterUserWrite);
    }
    if (V.op.programExtra != kNone) {
        SetBufAddr(0, 2);
        Fetch(g.extraBits / 8);
        const Bits extra = Unpack(g.extraBits);
        tap::ShiftIrPauseToShiftDr(static_cast<uint32_t>(V.op.programExtra));
        tap::WriteBits(g.extraBits, [&extra](int i) { return extra[static_cast<size_t>(i)]; });
        Wait(V.afterExtraWrite);
    }
    tap::ShiftIr(V.op.programDone);
    Wait(V.afterDone);
    const bool done = V.doneCheck == DoneCheck::kCapturedIr ? CapturedIrCheck() : StatusCheck();
    if (done) JtagFinish(false);
}

void Read() {
    ReadBack(Mode::kRead);
}

void Verify() {
    ReadBack(Mode::kVerify);
}

void BlankCheck() {
    ReadBack(Mode::kBlank);
}

void Erase() {
    PowerOnEnable();
    for (int code : V.op.erases) {
        if (code == kNone) continue;
        tap::ShiftIr(static_cast<uint32_t>(code));
        if (V.eraseOperand != kNone) tap::DrWriteByte(static_cast<uint8_t>(V.eraseOperand));
        Wait(V.afterErase);
        tap::ShiftIr(V.op.busyFlag);
        if (!PollBusy(V.erasePoll, true)) return;
        if (V.op.status != kNone) {
            if (!StatusCheck()) return;
            Wait({V.idle, 1});
        }
    }
    JtagFinish(false);
}

void Security() {
    PowerOnEnable();
    tap::ShiftIr(V.op.security);
    Wait({V.idle, 1});
    if (V.op.status != kNone) {
        if (!StatusCheck()) return;
        tap::ShiftIr(static_cast<uint32_t>(V.op.status));
    }
    JtagFinish(false);
}

void ReadId() {
    TargetPowerOn();
    tap::ShiftIr(V.op.idcode);
    uint32_t id = 0;
    tap::DrRead(32, [&id](int i, int bit) {
        id |= static_cast<uint32_t>(bit) << i;
        return true;
    });
    if (V.idFinishFirst) JtagFinish(false);
    const uint8_t b[4] = {static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8),
                          static_cast<uint8_t>(id >> 16), static_cast<uint8_t>(id >> 24)};
    const auto maker = static_cast<int32_t>(id >> 16 & V.idMakerMask);
    const auto device = static_cast<int32_t>(id & 0xFFFF);
    if (maker == IdMaker && device == IdDevice) return;
    for (int k = 0; k < 4; ++k) LcdHex(64 + 2 * k, V.idLcdHighByteFirst ? b[3 - k] : b[k]);
    FailExit(b[0], b[1], b[2]);
}
