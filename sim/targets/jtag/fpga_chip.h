// A flash FPGA behind the TAP: an 8-bit instruction register whose capture shows the
// program-done bit in bit 2 (...101 once done), IDCODE after Test-Logic-Reset, the
// boundary-scan register, and the in-system configuration instructions of one of two opcode
// sets (the table-driven set and the older fixed set), given as data.
//
// The rules the model keeps: configuration access (ISC enable) needs a preload of the whole
// boundary-scan register first and ends at Test-Logic-Reset or the disable instruction; the
// row address starts at the address initialisation and advances with each row programmed or
// read; every register takes its update only after exactly its own length was shifted; a
// program or erase started while the array is busy is refused and latches the status bit;
// rows, feature row and bits, user code and control row erase to 0 and programming sets bits;
// the extra block erases to 1 and programming clears bits; once the security bit is set, the
// rows read 0 after the next power-up until an erase.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "presets.h"
#include "registers.h"
#include "store.h"
#include "tap.h"

namespace sim::jtag {

constexpr int kNoOpcode = -1;

// The instruction codes of an opcode set; kNoOpcode for what the set does not have.
struct FpgaOpcodes {
    int idcode, preload, enable, disable, bypass, addressInit, programRow, readRow, busyFlag;
    int programUser, readUser, programDone, security, erase, eraseExtra, status;
    int programFeatureRow, readFeatureRow, programFeatureBits, readFeatureBits;
    int programControlRow, readControlRow, programExtra, readExtra;
    // The table-driven set takes 8-bit operands: the enable 0x08, the address
    // initialisation 0x0C, the erase its bits 1 (feature row and bits), 2 (rows) and 3 (user
    // code); the fixed set's enable, address initialisation and erases act at Update-IR.
    bool operands;
    bool readyIsOne;  // the busy-flag register reads 1 when ready (else 1 while busy)
};

constexpr FpgaOpcodes kOpTableCodes{.idcode = 0xE0,
                                    .preload = 0x1C,
                                    .enable = 0x74,
                                    .disable = 0x26,
                                    .bypass = 0xFF,
                                    .addressInit = 0x46,
                                    .programRow = 0x70,
                                    .readRow = 0x73,
                                    .busyFlag = 0xF0,
                                    .programUser = 0xC2,
                                    .readUser = 0xC0,
                                    .programDone = 0x5E,
                                    .security = 0xCE,
                                    .erase = 0x0E,
                                    .eraseExtra = kNoOpcode,
                                    .status = kNoOpcode,
                                    .programFeatureRow = 0xE4,
                                    .readFeatureRow = 0xE7,
                                    .programFeatureBits = 0xF8,
                                    .readFeatureBits = 0xFB,
                                    .programControlRow = kNoOpcode,
                                    .readControlRow = kNoOpcode,
                                    .programExtra = kNoOpcode,
                                    .readExtra = kNoOpcode,
                                    .operands = true,
                                    .readyIsOne = false};

constexpr FpgaOpcodes kFixedOpCodes{.idcode = 0x16,
                                    .preload = 0x1C,
                                    .enable = 0x15,
                                    .disable = 0x1E,
                                    .bypass = 0xFF,
                                    .addressInit = 0x21,
                                    .programRow = 0x67,
                                    .readRow = 0x6A,
                                    .busyFlag = 0x52,
                                    .programUser = 0x1A,
                                    .readUser = 0x17,
                                    .programDone = 0x2F,
                                    .security = 0x09,
                                    .erase = 0x03,
                                    .eraseExtra = 0x70,
                                    .status = 0xB2,
                                    .programFeatureRow = kNoOpcode,
                                    .readFeatureRow = kNoOpcode,
                                    .programFeatureBits = kNoOpcode,
                                    .readFeatureBits = kNoOpcode,
                                    .programControlRow = 0x45,
                                    .readControlRow = 0x44,
                                    .programExtra = 0x71,
                                    .readExtra = 0x72,
                                    .operands = false,
                                    .readyIsOne = true};

const FpgaOpcodes& OpcodesOf(Personality personality);

struct FpgaFaults {
    bool stuckBusy = false;  // busy never ends once an operation started
    bool noDone = false;     // program done does not set the done bit
    bool status = false;     // the status register always reads 1
};

class FpgaChip final : public TapChip {
  public:
    using Clock = std::function<uint64_t()>;
    FpgaChip(const JtagPreset& preset, std::span<uint8_t> store, Clock clock,
             FpgaFaults faults = {});

    int IrLength() const override { return 8; }
    uint32_t IrCapture() override;
    uint32_t ResetInstruction() const override { return static_cast<uint32_t>(codes_.idcode); }
    DataRegister& Register(uint32_t instruction) override;
    void InstructionUpdated(uint32_t instruction) override;
    void TapReset() override { enabled_ = false; }

    // Volatile state starts over at every power-up; the security bit takes effect here.
    void PowerUp();

    JtagStore& Store() { return store_; }
    bool Enabled() const { return enabled_; }
    int RowAddress() const { return address_; }
    bool StatusBit() const { return error_ || faults_.status; }

  private:
    void Add(int code, size_t length, FieldRegister::CaptureFn capture,
             FieldRegister::UpdateFn update = {});
    bool Busy() const;
    void StartBusy(uint64_t ns);
    // Whether a program or erase may start now; latches the status bit when not.
    bool MayOperate(bool shiftedWhole);
    void Program(std::span<uint8_t> part, const ShiftChain& bits, bool clears);
    void Erase(bool rows, bool features, bool user);

    const JtagPreset preset_;
    const FpgaOpcodes& codes_;
    JtagStore store_;
    Clock clock_;
    FpgaFaults faults_;
    std::map<int, std::unique_ptr<FieldRegister>> registers_;
    FieldRegister bypass_;

    bool preloaded_ = false, enabled_ = false, hidden_ = false, error_ = false;
    bool everBusy_ = false;
    int address_ = 0;
    uint64_t busyUntil_ = 0;
};

}  // namespace sim::jtag
