// fpga_jtag_optable: 8-bit ISC instruction codes from the family's table, operands for the
// enable, the address initialisation and the erase, fuse rows fetched at once, a feature row
// and feature bits beside them, and the captured instruction as the check of "Program".
#include "fpga_jtag.h"

namespace {
// The instruction codes in the family's table order.
constexpr uint8_t JtagOpcodes[21] = {0xFF, 0x1C, 0xE0, 0xC0, 0xC6, 0x74, 0x26,
                                     0x0E, 0x46, 0x70, 0xF0, 0x73, 0x5E, 0x24,
                                     0xC2, 0x3C, 0xE4, 0xF8, 0xE7, 0xFB, 0xCE};
enum Role : int {
    kBypass = 0,
    kPreload = 1,
    kIdcode = 2,
    kReadUser = 3,
    kEnable = 5,
    kDisable = 6,
    kEraseCode = 7,
    kAddressInit = 8,
    kProgramRow = 9,
    kBusyFlag = 10,
    kReadRow = 11,
    kProgramDone = 12,
    kProgramUser = 14,
    kProgramFeatureRow = 16,
    kProgramFeatureBits = 17,
    kReadFeatureRow = 18,
    kReadFeatureBits = 19,
    kSecurity = 20,
};
// Feature row and feature bits: fetched with the rows, polled after the write.
constexpr FpgaPart Feature(Role program, Role read, int bits) {
    return {.program = JtagOpcodes[program],
            .read = JtagOpcodes[read],
            .bits = bits,
            .lastByteFirst = false,
            .ownTransfer = false,
            .polled = true,
            .afterWrite = {},
            .beforeRead = {2, 1},
            .statusAfterRead = false};
}
}  // namespace

const FpgaJtagVariant FpgaVariant{
    .op = {.idcode = JtagOpcodes[kIdcode],
           .preload = JtagOpcodes[kPreload],
           .enable = JtagOpcodes[kEnable],
           .disable = JtagOpcodes[kDisable],
           .bypass = JtagOpcodes[kBypass],
           .addressInit = JtagOpcodes[kAddressInit],
           .programRow = JtagOpcodes[kProgramRow],
           .readRow = JtagOpcodes[kReadRow],
           .busyFlag = JtagOpcodes[kBusyFlag],
           .programUser = JtagOpcodes[kProgramUser],
           .readUser = JtagOpcodes[kReadUser],
           .programDone = JtagOpcodes[kProgramDone],
           .security = JtagOpcodes[kSecurity],
           .erases = {JtagOpcodes[kEraseCode], kNone},
           .status = kNone,
           .programExtra = kNone,
           .readExtra = kNone},
    .idle = 2,
    .enableOperand = 0x08,
    .addressOperand = 0x0C,
    .eraseOperand = 0x0E,
    .rowByRow = false,
    .rowsThroughPauseIr = false,
    .afterRowWrite = {2, 0},
    .idleAfterBusyInstruction = 2,
    .pausePoll = true,
    .readyLevel = 0,
    .rowPoll = {.rounds = 50, .beforeRound = {}, .msAfterRead = 1},
    .featurePoll = {.rounds = 50, .beforeRound = {2, 100}, .msAfterRead = 0},
    .erasePoll = {.rounds = 200, .beforeRound = {2, 500}, .msAfterRead = 0},
    .afterErase = {2, 500},
    .readSetup = {0, 1},
    .verifySetup = {0, 10},
    .parts = {Feature(kProgramFeatureRow, kReadFeatureRow, 64),
              Feature(kProgramFeatureBits, kReadFeatureBits, 16)},
    .partCount = 2,
    .afterUserWrite = {2, 50},
    .userReadBack = false,
    .afterExtraWrite = {},
    .afterDone = {2, 50},
    .doneCheck = DoneCheck::kCapturedIr,
    .idMakerMask = 0xFFFF,
    .idFinishFirst = false,
    .idLcdHighByteFirst = true,
    .finishInReset = false,
};
