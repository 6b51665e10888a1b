// Real board: a window accessor is one volatile access to the mapped registers.
#pragma once

inline uint32_t plat::RegWindow::Read(uint32_t off, int width) const {
    volatile uint8_t* p = mem_ + off;
    switch (width) {
        case 1:
            return *p;
        case 2:
            return *reinterpret_cast<volatile uint16_t*>(p);
        default:
            return *reinterpret_cast<volatile uint32_t*>(p);
    }
}

inline void plat::RegWindow::Write(uint32_t off, uint32_t v, int width) const {
    volatile uint8_t* p = mem_ + off;
    switch (width) {
        case 1:
            *p = static_cast<uint8_t>(v);
            break;
        case 2:
            *reinterpret_cast<volatile uint16_t*>(p) = static_cast<uint16_t>(v);
            break;
        default:
            *reinterpret_cast<volatile uint32_t*>(p) = v;
            break;
    }
}
