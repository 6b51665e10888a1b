// Board bring-up: the settings file, the working files, device nodes, register windows, bus
// timing, port set-up, the board identity and SD card detection.
#pragma once

#include <cstdint>
#include <cstdio>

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

// The control program's job context, dropped by ResetJob.
constexpr int kOpListSize = 32;
constexpr int kOpNameSize = 32;
constexpr int kFailLineSize = 40;
extern char OpList[kOpListSize][kOpNameSize];  // "AUTO" and the ParamBlock's names, upper-cased
extern int OpListCount;
extern char FailLine[kFailLineSize];  // first line of "/tmp/failinfo" of the last job
extern int ParChanged;                // 1: the next run reloads "/tmp/par" and rebuilds OpList
extern int LastResult;                // 0 failed, 1 succeeded, 2 cancelled
extern int PrjKeyOk;                  // the selected project has no key or its key was entered
extern int SnValueOffset;             // serial-number value offset of the selected project
extern FILE* PrjFile;                 // the project file a selection keeps open

int InitSysFiles();
void ResetJob();
void InitGpio();
int InitDevNodes();
int MapHwRegs();
void InitBusTiming();
int ReadIspsn();
int EncodeIoctl(int code, int argument);
int CheckSd();
