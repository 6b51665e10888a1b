// nor_spi_dual: two 64-MiB SPI NOR chips on one board, Device1 on chip select pin 2 with buffer
// area 0 and Device2 on pin 3 with area 1. Each area holds the chip's four 16-MiB banks, then
// its 512-byte secured OTP region from 0x4000000. One handler set takes the device.
#pragma once

struct NorDevice {
    int device;  // 1 or 2: its chip select (NorUseDevice)
    int area;    // its buffer area; the area's length slot is its length
    const char* program;
    const char* read;
    const char* verify;
    const char* blankCheck;
    const char* erase;
    const char* idLine;  // console line of a good identification
};

void ReadIdOf(const NorDevice& d);
void ProgramOf(const NorDevice& d);
void ReadOf(const NorDevice& d);
void VerifyOf(const NorDevice& d);
void BlankCheckOf(const NorDevice& d);
void EraseOf(const NorDevice& d);
void ProtectOf(const NorDevice& d);
void UnprotectOf(const NorDevice& d);
