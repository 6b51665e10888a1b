// mcu32_uartboot: flash microcontrollers with a user area and a data area, programmed through
// their serial boot loader on UART1 (8 data bits, 1 stop bit, no parity): bit-rate sync, device
// selection, the rate switch, the area inquiry and the ID-code check, then the work block by
// block. Every handler is one power cycle.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>

struct BootArea {
    uint32_t start = 0, blockSize = 0, blockCount = 0;
    uint32_t Size() const { return blockSize * blockCount; }
};

// The layout the chip reported in this power cycle.
extern BootArea UserArea, DataArea;

// Polls of the UART status per received byte.
constexpr int kBootPolls = 1000000;
constexpr int kBootBlockMax = 4096;
constexpr int kBootPage = 256;
// PC buffer 0 addresses of the two areas.
constexpr int64_t kDataBufAddr = 0x100000;
constexpr int64_t kUserBufEnd = 0x1000000;

// --- power and messages ---
void TargetPowerOn();
void TargetPowerOff();
// A text of at most 80 bytes to the PC, then 50 ms.
void ShowMsg(const char* format, ...) __attribute__((format(printf, 1, 2)));

// --- the byte link (boot_link.cpp) ---
// Every exchange with the chip runs under a TargetInterruptMask (framework/intmask.h).
void BootSendByte(uint8_t byte);
// The bytes, then the checksum byte that makes the frame's 8-bit sum 0.
void BootSendFrame(std::initializer_list<uint8_t> bytes);
void BootSendFrame(std::span<const uint8_t> bytes);
// False when no byte came within the budget.
bool BootRecv(uint8_t& byte, int budget = kBootPolls);
// A received byte; a time-out ends the job with (a, b, c).
uint8_t BootRecvOr(int32_t a, int16_t b, int16_t c);

// The big-endian word the chip sends at p.
inline uint32_t Be32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// --- the connection (boot_connect.cpp) ---
// 0 connected, 1 the chip answered the state transition with 0x56, 2 it refused the ID code.
int BootConnect();
void BootSync();
void DeviceInquiry();
void DeviceSelect();
void SetBitRate();
void Inquiry25();
void Inquiry2A();
void Inquiry2B();
void AreaInquiry();
int EnterProgState();
int SendIdCode(std::span<const uint8_t, 16> idCode);
// The rate SpeedClass selects after the switch (0 when it selects none).
int BootRate();

// --- memory commands (boot_memory.cpp) ---
// Ends the job when the chip's areas do not match the ParamBlock sizes the buffer is moved by.
void CheckAreaSizes();
uint32_t UserSize();
uint32_t DataSize();
void SelectProgArea();
// 0 accepted, else the error byte (or the unexpected reply).
int ProgramPage(uint32_t address, std::span<const uint8_t, kBootPage> data);
void EndProgramming();
void ReadMemory(uint32_t address, std::span<uint8_t> out);
void EraseAll();
int EraseBlock(uint32_t address);
// False when the exchange timed out.
bool UserSum(uint32_t& sum);
bool DataSum(uint32_t& sum);
// True blank, false not blank.
bool UserBlankCheck();
bool DataBlankCheck();

// --- handlers ---
void ProgramVerify();
void Program();
void Read();
void Verify();
void BlankCheck();
void Erase();
