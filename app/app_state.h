// Process state of the control program that several of its modules share. The job context
// that ResetJob drops (OpList, FailLine, ParChanged, PrjFile, ...) lives in the framework.
#pragma once

#include <sys/types.h>

extern int BannerNo;        // the "%02d" of the mode banner: P2 of the choosing command 1
extern int JobRunning;      // 1 while a child runs
extern int FpgaChanged;     // 1: the next remote run configures the FPGA from "/tmp/fpga0"
extern pid_t ChildPid;      // the running (or last) child
extern int SdIn;            // an SD card is in the slot (locked or not)
extern int KeepAliveFails;  // consecutive failed echo exchanges
extern int WatchTicks;      // job-watch ticks in the LAN modes since the last echo
extern int NetReady;        // the LAN client socket was made at start-up

// "sync" after every write to the SD card and the system directory.
void SyncFiles();
// Console line of the control program: one printf, flushed so that it is seen in order.
void Console(const char* format, ...) __attribute__((format(printf, 1, 2)));
// LcdWrite of a whole NUL-terminated text.
void Show(int position, const char* text);
