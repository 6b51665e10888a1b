// The register windows and node descriptors that a board program keeps for its lifetime.
#include "framework/windows.h"

plat::RegWindow GIObaseAddr;
plat::RegWindow GBankAddr;
plat::RegWindow GMemCtlAddr;
plat::RegWindow GFpgaCtlAddr;
plat::RegWindow GBufbaseAddr;
plat::RegWindow GUartAddr;
plat::RegWindow GIntCtlAddr;

int MemFd = -1;
int UsbCmdFd = -1;
int UsbDatFd = -1;
int LcdFd = -1;
int KeyFd = -1;
