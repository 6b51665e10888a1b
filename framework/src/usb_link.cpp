// Message records and data blocks by work mode: the USB nodes in the USB modes, the TCP link
// (WriteSock/ReadSock) in the LAN modes. Also the link state shared with the TCP side.
#include <cstring>

#include "framework/driver.h"
#include "framework/hostlink.h"
#include "framework/windows.h"

int SockFd = -1;
int NonBlocking = 0;
int LinkLost = 0;
int ParentSide = 0;

MsgRecord MakeMsg(int32_t code, int32_t value, const char* text) {
    MsgRecord rec{};
    rec.Code = code;
    rec.Value = value;
    if (text) std::strncpy(rec.Text, text, sizeof rec.Text - 1);
    return rec;
}

int SendMsg(MsgRecord rec) {
    rec.Text[sizeof rec.Text - 1] = 0;
    if (LanMode()) {
        // An algorithm program in mode 5 holds no connection: the control program reports.
        if (SockFd < 0) return 0;
        return WriteSock(SockFd, &rec, sizeof rec);
    }
    if (WorkMode == 1) return static_cast<int>(plat::Write(UsbCmdFd, &rec, sizeof rec));
    return 0;
}

void SendText(const char* text) {
    if (WorkMode == 1 || WorkMode == 4) SendMsg(MakeMsg(kMsgText, 0, text));
}

int WriteDat(const void* data, int length) {
    if (length < 0) return -1;
    if (LanMode()) return WriteSock(SockFd, data, length);
    return static_cast<int>(plat::Write(UsbDatFd, data, static_cast<size_t>(length)));
}

int ReadDat(void* data, int length) {
    if (length < 0) return -1;
    if (LanMode()) return ReadSock(SockFd, data, length);
    return static_cast<int>(plat::Read(UsbDatFd, data, static_cast<size_t>(length)));
}
