// Files between the PC and the board, in pieces of at most the DataBuffer's 2 MiB: job pieces
// into the working files, files to and from the SD card, and the system-file update.
#pragma once

constexpr int kPieceSize = 0x200000;

// Receives length bytes into the open descriptor, closes it and syncs. 0 when all arrived,
// negative when the transfer stopped early.
int RecvFile(int fd, long long length);
// Takes length bytes of the data channel off the link and drops them, so that data the PC
// sends for a refused transfer is not read as the next one; false when they did not all
// arrive.
bool DropData(long long length);
// Sends length bytes of the open descriptor; the caller closes it.
void SendFile(int fd, long long length);
// One piece of a job from command 2: kind 1 "/tmp/par", 2 "/tmp/algo", 3 an FPGA image (text
// '0' or '1'), 4 "/tmp/tmpbuf".
void NewPiece(int kind, int length, const char* text);
// Replaces a system file (command 49). 1 done, -1 failed after its own error record.
int UpdateFile(int type, int length, const char* version);
