#include "probe_chip.h"

#include <cstdio>

#include "platform.h"

ProbeChip LoadProbeChip() {
    ProbeChip chip;
    chip.mem.fill(0xFF);
    FILE* f = plat::Fopen(kProbeChipPath, "rb");
    if (!f) return chip;
    uint8_t head[kProbeChipMemOffset] = {};
    if (std::fread(head, 1, sizeof head, f) > 0) chip.notBlank = head[0] != 0;
    std::fread(chip.mem.data(), 1, chip.mem.size(), f);
    std::fclose(f);
    return chip;
}

void SaveProbeChip(const ProbeChip& chip) {
    FILE* f = plat::Fopen(kProbeChipPath, "wb");
    if (!f) return;
    uint8_t head[kProbeChipMemOffset] = {};
    head[0] = chip.notBlank ? 1 : 0;
    std::fwrite(head, 1, sizeof head, f);
    std::fwrite(chip.mem.data(), 1, chip.mem.size(), f);
    std::fclose(f);
}
