#include "probe_board.h"

#include <algorithm>

namespace {

constexpr uint32_t kChipMemOffset = 16;
constexpr size_t kChipSize = 0x10000;

}  // namespace

void ProbeBoard::SetChip(bool notBlank, const Bytes& memory, uint32_t at) const {
    Bytes file(kChipMemOffset + kChipSize, 0xFF);
    file[0] = notBlank ? 1 : 0;
    std::copy(memory.begin(), memory.end(), file.begin() + kChipMemOffset + at);
    Write("/tmp/probechip", file);
}

bool ProbeBoard::ChipNotBlank() const {
    const Bytes file = Read("/tmp/probechip");
    return !file.empty() && file[0] != 0;
}

Bytes ProbeBoard::ChipMemory(uint32_t at, size_t count) const {
    const Bytes file = Read("/tmp/probechip");
    if (file.size() < kChipMemOffset + at + count) return {};
    return Bytes(file.begin() + kChipMemOffset + at, file.begin() + kChipMemOffset + at + count);
}
