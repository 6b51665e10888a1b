// Board bring-up: the settings file, the working files, device nodes, register windows, bus
// timing, port set-up, the board identity and SD card detection.
#pragma once

#include <cstdint>

#pragma pack(push, 1)
struct SysSetting {
    int32_t loglevel;
    int32_t spt;
    uint8_t MassModel;
    uint8_t Options;
    uint8_t old10;
    uint8_t old11;
    char Version[16];
    char cip[16];
    char sip[16];
    uint8_t reserved[16];
};
#pragma pack(pop)
static_assert(sizeof(SysSetting) == 76);

extern SysSetting Setting;
extern char BoardModel;
extern char BoardBrand;
extern int BoardSerial;
extern char BoardDate[7];
extern int SdLocked;
extern int SdBlocks;

int InitSysFiles();
void ResetJob();
void InitGpio();
int InitDevNodes();
int MapHwRegs();
void InitBusTiming();
int ReadIspsn();
int EncodeIoctl(int code, int argument);
int CheckSd();
