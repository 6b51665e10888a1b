#include "screen.h"

#include <cctype>
#include <cstdio>

#include "external_inputs.h"

namespace panel {
namespace {

constexpr int kEnter = 31, kEsc = 47, kLeft = 55, kRight = 59, kUp = 61, kDown = 62;

struct Key {
    const char* name;
    const char* sequence;
    int code;
};

constexpr Key kKeys[] = {
    {"ENTER", "\r", kEnter},   {"ENTER", "\n", kEnter},     {"ESC", "\x1b", kEsc},
    {"LEFT", "\x1b[D", kLeft}, {"RIGHT", "\x1b[C", kRight}, {"UP", "\x1b[A", kUp},
    {"DOWN", "\x1b[B", kDown}, {"LEFT", "\x1bOD", kLeft},   {"RIGHT", "\x1bOC", kRight},
    {"UP", "\x1bOA", kUp},     {"DOWN", "\x1bOB", kDown},
};

constexpr const char* kLedNames[] = {"BUSY", "FAIL", "PASS"};
constexpr const char* kSupplyNames[] = {"VPP", "VCC", "VCC2"};

// Display bytes outside printable ASCII show as '?' so that they cannot steer the terminal.
std::string Printable(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = '?';
    return out;
}

}  // namespace

std::string Render(const pcpeer::Peer& board) {
    std::string out = "+--------------------+\n";
    for (const std::string& line : board.LcdLines()) {
        std::string shown = Printable(line);
        shown.resize(20, ' ');
        out += "|" + shown + "|\n";
    }
    out += "+--------------------+\n";
    const auto leds = board.Leds();
    for (int i = 0; i < 3; ++i)
        out += std::string(i ? "  " : "") + kLedNames[i] + (leds[i] ? " [*]" : " [ ]");
    out += "\n";
    for (int ch = 0; ch < 3; ++ch) {
        const pcpeer::SupplyView s = board.Supply(ch);
        char text[40];
        snprintf(text, sizeof text, "%s%s %s %.1fV", ch ? "  " : "", kSupplyNames[ch],
                 s.on ? "on" : "off", s.volts);
        out += text;
    }
    const sim::ExternalInputs& in = sim::InputsAt(board.Root());
    char lines[64];
    snprintf(lines, sizeof lines, "\nSOCKET %s  ATE number %u, start %s\n",
             in.socket ? "device" : "empty", in.ateByte & 0x3F, in.ateByte & 0x80 ? "high" : "low");
    return out + lines;
}

std::optional<int> KeyByName(const std::string& name) {
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const Key& k : kKeys)
        if (upper == k.name) return k.code;
    return std::nullopt;
}

std::optional<int> KeyBySequence(const std::string& bytes) {
    for (const Key& k : kKeys)
        if (bytes == k.sequence) return k.code;
    return std::nullopt;
}

}  // namespace panel
