// Register offsets inside the board's windows (S3C24xx SoC layout; FPGA bytes by number).
#pragma once

#include <cstdint>

namespace regs {
// GPIO window (GIObaseAddr, 0x56000000).
constexpr uint32_t GPACON = 0x00, GPADAT = 0x04;
constexpr uint32_t GPBCON = 0x10, GPBDAT = 0x14, GPBUP = 0x18;
constexpr uint32_t GPCCON = 0x20, GPCDAT = 0x24, GPCUP = 0x28;
constexpr uint32_t GPDCON = 0x30, GPDDAT = 0x34, GPDUP = 0x38;
constexpr uint32_t GPECON = 0x40, GPEDAT = 0x44, GPEUP = 0x48;
constexpr uint32_t GPFCON = 0x50, GPFDAT = 0x54, GPFUP = 0x58;
constexpr uint32_t GPGCON = 0x60, GPGDAT = 0x64, GPGUP = 0x68;
constexpr uint32_t GPHCON = 0x70, GPHDAT = 0x74, GPHUP = 0x78;
constexpr uint32_t MISCCR = 0x80, EXTINT0 = 0x88, EXTINT1 = 0x8C, EXTINT2 = 0x90;
constexpr uint32_t EINTMASK = 0xA4, EINTPEND = 0xA8;

// Interrupt controller window (GIntCtlAddr, 0x4a000000).
constexpr uint32_t SRCPND = 0x00, INTMOD = 0x04, INTMSK = 0x08, INTPND = 0x10;
constexpr uint32_t INTMSK_TIMER4 = 0x4000;  // masked around timing-critical bit streams
constexpr uint32_t INTMSK_EINT8_23 = 0x20;  // also masked in the LAN modes

// Memory controller window (GMemCtlAddr, 0x48000000).
constexpr uint32_t BWSCON = 0x00, BANKCON1 = 0x08, BANKCON3 = 0x10;

// UART1 window (GUartAddr, 0x50004000).
constexpr uint32_t ULCON = 0x00, UCON = 0x04, UFCON = 0x08, UMCON = 0x0C, UTRSTAT = 0x10;
constexpr uint32_t UERSTAT = 0x14, UFSTAT = 0x18, UMSTAT = 0x1C;
constexpr uint32_t UTXH = 0x20, URXH = 0x24, UBRDIV = 0x28;
constexpr uint32_t UART_PCLK = 50000000;

// FPGA control window (GFpgaCtlAddr, 0x2e000000): the same meaning in every image.
constexpr uint32_t FPGA_CTL_POWERON = 1;  // written 1 at power-on by the page-flash program
constexpr uint32_t FPGA_CTL_OVERCUR = 3;  // pulsed high after an over-current
constexpr uint32_t FPGA_CTL_BYTE4 = 4;    // SetFpgaByte4
constexpr uint32_t FPGA_CTL_CLKDIR = 6;   // clock-synthesizer data line direction
constexpr uint32_t FPGA_CTL_SUPPLY2 = 8;  // supply switch of channel 2

// Physical addresses and sizes of the windows.
constexpr uint32_t PHYS_GPIO = 0x56000000, PHYS_FPGA_BANK = 0x08000000;
constexpr uint32_t PHYS_MEMCTL = 0x48000000, PHYS_FPGA_CTL = 0x2e000000;
constexpr uint32_t PHYS_DATABUF = 0x33e00000, PHYS_UART1 = 0x50004000;
constexpr uint32_t PHYS_INTCTL = 0x4a000000;
constexpr uint32_t WINDOW_SIZE = 256;
constexpr uint32_t DATABUF_SIZE = 0x200000;
}  // namespace regs
