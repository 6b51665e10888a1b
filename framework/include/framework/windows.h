// The register windows every board program maps (MapHwRegs in the control program, main in an
// algorithm program) and the descriptors of the device nodes they keep open.
#pragma once

#include "framework/regs.h"
#include "platform.h"

extern plat::RegWindow GIObaseAddr;   // GPIO ports
extern plat::RegWindow GBankAddr;     // FPGA engine registers (bus bank 1)
extern plat::RegWindow GMemCtlAddr;   // memory controller (control program only)
extern plat::RegWindow GFpgaCtlAddr;  // FPGA control bytes
extern plat::RegWindow GBufbaseAddr;  // the 2 MiB DataBuffer
extern plat::RegWindow GUartAddr;     // UART1
extern plat::RegWindow GIntCtlAddr;   // interrupt controller

extern int MemFd;     // "/dev/mem"
extern int UsbCmdFd;  // "/dev/usbcmd"
extern int UsbDatFd;  // "/dev/usbdat"
extern int LcdFd;     // "/dev/lcd"
extern int KeyFd;     // "/dev/key"
