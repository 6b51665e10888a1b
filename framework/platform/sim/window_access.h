// Simulated board: memory-backed windows are plain memory; the others call the model that
// owns the window. Every access costs a fixed slice of virtual time, as a bus cycle would.
#pragma once

namespace plat::simwin {
// The process's virtual clock in nanoseconds (sim::NowNs); plain, as register accesses come
// from one thread and must stay cheap.
extern uint64_t virtualNs;
inline constexpr uint64_t kAccessCostNs = 100;  // sim::kAccessNs

uint32_t ModelRead(int model, uint32_t off, int width);
void ModelWrite(int model, uint32_t off, uint32_t v, int width);
inline void ChargeAccess() {
    virtualNs += kAccessCostNs;
}
}  // namespace plat::simwin

inline uint32_t plat::RegWindow::Read(uint32_t off, int width) const {
    simwin::ChargeAccess();
    if (mem_) {
        const uint8_t* p = mem_ + off;
        uint32_t v = 0;
        for (int i = 0; i < width; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
        return v;
    }
    return simwin::ModelRead(model_, off, width);
}

inline void plat::RegWindow::Write(uint32_t off, uint32_t v, int width) const {
    simwin::ChargeAccess();
    if (mem_) {
        uint8_t* p = mem_ + off;
        for (int i = 0; i < width; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
        return;
    }
    simwin::ModelWrite(model_, off, v, width);
}
