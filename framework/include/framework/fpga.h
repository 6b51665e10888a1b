// FPGA configuration over the serial configuration lines, and control byte 4.
#pragma once

#include <cstdint>

constexpr int kFpgaImageMax = 6818;

int ConfigFpgaFile(const char* path);
int SetFpga(int n);
void FpgaPinsInit();
int ConfigFpga(const uint8_t* image, int count);
void SetFpgaByte4(int value);
