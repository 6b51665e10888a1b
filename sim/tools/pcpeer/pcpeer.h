// The PC at the other end of a simulated board's USB link, for tests and tools: sends command
// records and data blocks, receives message records and data blocks (always with a timeout,
// so a test never hangs), and reaches the front panel (keys, LCD text, LEDs, supplies).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace pcpeer {

#pragma pack(push, 1)
// What the PC sends on the command channel.
struct CommandRecord {
    int32_t Id;
    int32_t P1;
    int32_t P2;
    char Text[20];
};
// What the board sends (the board's MsgRecord).
struct MessageRecord {
    int32_t Code;
    int32_t Value;
    char Text[40];
    std::string TextString() const;
};
#pragma pack(pop)
static_assert(sizeof(CommandRecord) == 32 && sizeof(MessageRecord) == 48);

struct SupplyView {
    bool on;
    int code;
    double volts;
};

class Peer {
  public:
    // Attaches to the sandbox at root (the board's BOARD_SIM_ROOT).
    explicit Peer(std::string root);

    const std::string& Root() const { return root_; }

    bool SendCommand(int32_t id, int32_t p1 = 0, int32_t p2 = 0, std::string_view text = {},
                     int timeoutMs = 1000);
    std::optional<MessageRecord> ReceiveRecord(int timeoutMs = 1000);
    // Whole transfers: the count moved before the timeout.
    size_t SendData(std::span<const uint8_t> data, int timeoutMs = 5000);
    size_t ReceiveData(std::span<uint8_t> data, int timeoutMs = 5000);
    // Bytes from the board waiting to be received.
    size_t PendingData() const;
    // The PC going away from the link (false) and coming back (true): meanwhile the board's
    // writes are lost and a data read it cannot complete fails.
    void SetPresent(bool present);

    // A press delivered to exactly one key read of the program (followed by one release).
    bool PressKey(int code);
    // Presses not yet taken by a key read of the program.
    size_t KeysWaiting() const;
    // A key held for holdMs milliseconds of real time.
    void HoldKey(int code, int holdMs);
    std::array<std::string, 4> LcdLines() const;
    std::string LcdText() const;  // the four lines joined with '\n'
    // The three LEDs (GPH8 to GPH10 latches), 1 lit.
    std::array<int, 3> Leds() const;
    SupplyView Supply(int channel) const;

  private:
    std::string root_;
};

}  // namespace pcpeer
