// Job data services: the DataBuffer cursor, block transfers with the PC or the project file,
// the ConfigBlock return, progress, and the two failure exits.
#pragma once

#include <cstdint>

extern int BufCursor;
extern int BufArea;
extern int ProgressStep;

void SetBufAddr(int64_t address, int area);
int GetBuf(int length);
// GetBuf that ends the job with "Buffer data short" unless every byte asked for came.
void GetBufWhole(int64_t length);
uint8_t GetByte();
uint16_t GetHalf();
uint32_t GetWord();
int PutBuf(int length);
void PutByte(uint32_t value);
void PutHalf(uint32_t value);
void PutWord(uint32_t value);
int SendUserBlock();
void Progress(int done, int total);
// Does not return, except during the AUTO blank-check retry.
void FailExit(int32_t a, int16_t b, int16_t c);
[[noreturn]] void FatalExit(const char* text);
