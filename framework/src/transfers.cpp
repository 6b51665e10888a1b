// Block transfers of job data: with the PC in the remote modes (records 131 to 134 and the data
// channel), with the project file in the file-based modes.
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "framework/driver.h"
#include "framework/hostlink.h"
#include "framework/jobdata.h"
#include "framework/params.h"
#include "framework/regs.h"
#include "framework/windows.h"

// Moves job data between the shared buffer at GBufbaseAddr and either the PC or the project file,
// as RemoteMode decides. SetBufAddr chooses the area and position, and GetBuf or PutBuf then
// transfers from there. Each transfer starts at the beginning of the buffer and resets BufCursor.
int BufArea = 0;

namespace {

constexpr int kMaxBlock = static_cast<int>(regs::DATABUF_SIZE);
constexpr int kBufferCount = 6;

bool BadLength(int length) {
    return length < 0 || length > kMaxBlock;
}

// Moves up to count bytes between the buffer start and the project file; the count moved, or
// -1 when nothing could be moved.
int FileTransfer(bool toFile, int count) {
    uint8_t* buf = GBufbaseAddr.Data();
    int done = 0;
    while (done < count) {
        const ssize_t n = toFile ? plat::Write(PrjFd, buf + done, count - done)
                                 : plat::Read(PrjFd, buf + done, count - done);
        if (n < 0) return done > 0 ? done : -1;
        if (n == 0) break;
        done += static_cast<int>(n);
    }
    return done;
}

}  // namespace

void SetBufAddr(int64_t address, int area) {
    BufArea = area;
    BufCursor = 0;
    if (RemoteMode()) {
        char text[40];
        std::snprintf(text, sizeof text, "%" PRIx64, static_cast<uint64_t>(address));
        SendMsg(MakeMsg(kMsgDataAddr, area, text));
        return;
    }
    if (area < 0 || area >= kBufferCount) {
        std::printf("#E:SetBufAddr area %d\n", area);
        return;
    }
    // The file modes use just the low 32 bits of the address. The sum is formed in 64 bits so that
    // it does not wrap: 0xFFFFFFF0 plus an offset of 0x20 gives 0x100000010.
    const uint64_t at = static_cast<uint64_t>(static_cast<uint32_t>(address)) +
                        static_cast<uint32_t>(PrjInf.BufOffset[area]);
    ::lseek(PrjFd, static_cast<off_t>(at), SEEK_SET);
}

int GetBuf(int length) {
    BufCursor = 0;
    if (BadLength(length)) return -1;
    if (RemoteMode()) {
        // The request has to go out before the read, as it tells the PC how many bytes to send.
        SendMsg(MakeMsg(kMsgDataWanted, length, ""));
        return ReadDat(GBufbaseAddr.Data(), length);
    }
    return FileTransfer(false, length);
}

void GetBufWhole(int64_t length) {
    // A length too large for int is narrowed for the call but compared in full, so it ends in
    // FatalExit too.
    if (GetBuf(static_cast<int>(length)) != length) FatalExit("Buffer data short");
}

int PutBuf(int length) {
    BufCursor = 0;
    if (BadLength(length)) return -1;
    if (RemoteMode()) {
        SendMsg(MakeMsg(kMsgDataFollows, length, ""));
        WriteDat(GBufbaseAddr.Data(), length);
        return 0;
    }
    if (!WriteBack) return 0;
    const int written = FileTransfer(true, length);
    // A failed write also gives 0, the same value as a skipped write or a remote transfer.
    return written > 0 ? written : 0;
}

int SendUserBlock() {
    BufCursor = 0;
    if (!RemoteMode()) return -1;
    SendMsg(MakeMsg(kMsgConfigFollows, sizeof ConfigBlock, ""));
    // The block is sent by way of the shared buffer, so whatever data stood at its start is
    // overwritten.
    std::memcpy(GBufbaseAddr.Data(), ConfigBlock, sizeof ConfigBlock);
    return WriteDat(GBufbaseAddr.Data(), sizeof ConfigBlock) == sizeof ConfigBlock ? 1 : -1;
}
