// Line-level access to the SoC ports through the GPIO window (read-modify-write of one register).
#pragma once

#include <cstdint>

#include "framework/windows.h"

namespace portbits {

// Port n's registers: CON at base, DAT at base + 4, UP at base + 8 (ports B to H).
constexpr uint32_t Con(uint32_t base) {
    return base;
}
constexpr uint32_t Dat(uint32_t base) {
    return base + 4;
}
constexpr uint32_t Up(uint32_t base) {
    return base + 8;
}

inline void SetMode(uint32_t base, int line, uint32_t mode) {
    uint32_t v = GIObaseAddr.Read32(Con(base));
    v = (v & ~(3u << (2 * line))) | (mode << (2 * line));
    GIObaseAddr.Write32(Con(base), v);
}
inline void Output(uint32_t base, int line) {
    SetMode(base, line, 1);
}
inline void Input(uint32_t base, int line) {
    SetMode(base, line, 0);
}

inline void Level(uint32_t base, int line, int high) {
    uint32_t v = GIObaseAddr.Read32(Dat(base));
    v = high ? (v | 1u << line) : (v & ~(1u << line));
    GIObaseAddr.Write32(Dat(base), v);
}
inline bool High(uint32_t base, int line) {
    return GIObaseAddr.Read32(Dat(base)) >> line & 1;
}

// A cleared UP bit enables the line's pull-up.
inline void Pullup(uint32_t base, int line, bool on) {
    uint32_t v = GIObaseAddr.Read32(Up(base));
    v = on ? (v & ~(1u << line)) : (v | 1u << line);
    GIObaseAddr.Write32(Up(base), v);
}

}  // namespace portbits
