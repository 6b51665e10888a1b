#include "sandbox.h"

#include <algorithm>
#include <iterator>

#include "board_tool.h"

namespace {

// The nodes as the control program makes them at start-up.
const char* const kMknod[] = {
    "mknod /dev/ttyS1 c 204 65", "mknod /dev/can c 51 0",   "mknod /dev/usbcmd c 52 1",
    "mknod /dev/usbdat c 52 2",  "mknod /dev/spi c 54 0",   "mknod /dev/lcd c 55 0",
    "mknod /dev/key c 56 0",     "mknod /dev/Irq19 c 60 0", "mknod /dev/seldom c 61 0",
    "mknod /dev/encode c 62 0",
};

constexpr uint32_t kChipMemOffset = 16;
constexpr size_t kChipSize = 0x10000;

}  // namespace

Sandbox::Sandbox(const std::string& description) : BoardFiles("/tmp/probe_board", description) {
    std::vector<std::string> argv{BOARD_SHELL_PATH};
    argv.insert(argv.end(), std::begin(kMknod), std::end(kMknod));
    RunBoardTool(Root(), argv, "making the device nodes failed");
    Write("/tmp/failinfo", {});
}

void Sandbox::SetChip(bool notBlank, const Bytes& memory, uint32_t at) const {
    Bytes file(kChipMemOffset + kChipSize, 0xFF);
    file[0] = notBlank ? 1 : 0;
    std::copy(memory.begin(), memory.end(), file.begin() + kChipMemOffset + at);
    Write("/tmp/probechip", file);
}

bool Sandbox::ChipNotBlank() const {
    const Bytes file = Read("/tmp/probechip");
    return !file.empty() && file[0] != 0;
}

Bytes Sandbox::ChipMemory(uint32_t at, size_t count) const {
    const Bytes file = Read("/tmp/probechip");
    if (file.size() < kChipMemOffset + at + count) return {};
    return Bytes(file.begin() + kChipMemOffset + at, file.begin() + kChipMemOffset + at + count);
}
