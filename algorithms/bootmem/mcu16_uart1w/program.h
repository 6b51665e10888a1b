// mcu16_uart1w and mcu16_uart1w_codeonly: 16-bit microcontrollers programmed through their
// single-wire UART boot ROM: code flash from address 0 (its last address in ParamBytes 0 to 2,
// most significant byte first) and, for mcu16_uart1w, the 4-KiB data flash at 0xF1000. Every
// exchange is a framed command or data frame answered by a status frame. The two programs share
// this code; each program's variant file says how it differs.
#pragma once

#include <cstdint>
#include <initializer_list>

struct Uart1wVariant {
    // Sends one byte of a frame (the direction line is raised before each frame either way).
    void (*sendByte)(uint8_t byte);
    // The rate-set frame's speed byte, and the rate UART1 is set to after it (0: 115200 kept).
    uint8_t speedByte;
    int rateAfterSpeed;
    // Whether the connection is remembered, so that ReadId and Security connect only once.
    bool keepsConnection;
    void (*powerOff)();
    bool signatureTexts;  // ReadId sends the signature as two texts
    // How Program, Verify and Erase begin (and Security when not connected): TargetPowerOn, or
    // the whole of ReadId.
    void (*opening)();
    bool dataFlash;    // the data flash is programmed and verified too
    int framePauseUs;  // before each data frame
    // Failures of data-frame replies, BlankCheck and Security carry the status byte (and a
    // refused programming frame fails with (3, 2, 0)); otherwise they fail with (0, 0, 0).
    bool failsWithStatus;
    bool consoleLines;  // the banners besides "program end" and ReadId's lines
};

extern const Uart1wVariant Variant;

constexpr uint8_t kAck = 0x06;
constexpr uint32_t kBlock = 1024, kFrame = 256;
constexpr uint32_t kDataFlash = 0xF1000, kDataFlashEnd = 0xF2000;

// The code flash by ParamBytes: the last address, the size and the 1-KiB blocks.
struct CodeFlash {
    uint32_t end, size, blocks;
};
CodeFlash CodeFlashOf();

// --- the link (link.cpp) ---
// A byte of a frame: UartSendByte1w, or UartSend with a 4 us pause after it.
void SendBytePaused(uint8_t byte);
// SOH, LEN, the command and its data, SUM, ETX, with the direction line raised around it.
void SendCommand(std::initializer_list<uint8_t> command);
// STX, LEN, the data, SUM, then ETB or ETX (last), the direction line raised around it.
void SendDataFrame(const uint8_t* data, int count, bool last);
uint8_t Recv();
// A status frame of five bytes: its ST1.
uint8_t RecvStatus();
// Data frames of 256 bytes from the buffer for [start, end), two to a masked group, each
// answered by ST1 and ST2. After each group, Progress(progressBase + bytes sent, progressTotal)
// when that value is a multiple of 4096.
void SendBufferFrames(uint32_t start, uint32_t end, bool programming, uint32_t progressBase,
                      uint32_t progressTotal);

// --- power (power.cpp) ---
extern int Connected;
void TargetPowerOn();
// mcu16_uart1w: reset and transmit line low, the supply off.
void TargetPowerOffSupply();
// mcu16_uart1w_codeonly: reset low; the supplies are left on.
void TargetPowerOffReset();

// --- handlers ---
void ReadId();
void BlankCheck();
void Program();
void Verify();
void Erase();
void Security();
