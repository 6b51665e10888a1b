// Bus services: driver nodes for I2C and SPI, and UART1 through its registers.
#pragma once

#include <cstdint>

enum : unsigned { kDevIic = 1, kDevSpi = 2, kDevCom = 3, kDevCan = 4 };

extern int IicFd, SpiFd, ComFd, CanFd;

int DeviceOpen(unsigned kind);
int IicCtl1(int arg);
int IicCtl2(int arg);
int IicCtl4(int arg);
int IicSetClock(int frequency);
int IicWrite(const void* data, int length);
int IicRead(void* data, int length);
int SpiCtl1(int mode);
int SpiSetClock(int frequency);
int SpiSendByte(unsigned byte);
int SpiXferByte(int byte);
int SpiWrite(const void* data, int length);
int SpiRead(void* data, int length);
int UartSet(int dataBits, int stopBits, char parity, int flowControl, int baud);
uint8_t UartRxReg();
uint8_t UartRecvWait(int budget, int* timeout);
int UartRecvBurst(int factor, uint8_t* buffer);
void UartSendWait(int byte, int budget, int* timeout);
uint8_t UartRecv();
void UartSend(int byte);
