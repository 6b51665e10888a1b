// "/dev/usbcmd" and "/dev/usbdat" as the board's USB driver behaves. usbcmd: a read returns one
// whole 32-byte command record at once, or 0 when none is waiting; a write is one 48-byte
// record to the PC; control code 4 (after a job) is accepted. usbdat: a write moves the whole
// block to the PC, a read waits until the whole block came from the PC; control code 1
// returns the status value of the board description's "usb.status" (default 1).
// While the PC is away (UsbLink::SetPcPresent), writes fail with ESHUTDOWN and are lost, and a
// data read that cannot be completed fails the same way, dropping the part that came.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "registry.h"
#include "sim.h"
#include "usb_link.h"

namespace sim {
namespace {

ssize_t Gone() {
    errno = ESHUTDOWN;
    return -1;
}

class UsbCmdNode final : public NodeModel {
  public:
    ssize_t Read(void* buf, size_t count) override {
        uint8_t record[kCmdRecordSize];
        if (!link_.toBoardCmd->TakeRecord(record, sizeof record, 0)) return 0;
        size_t n = std::min(count, sizeof record);
        memcpy(buf, record, n);
        return static_cast<ssize_t>(n);
    }
    ssize_t Write(const void* buf, size_t count) override {
        if (link_.toPcMsg->Closed()) return Gone();
        uint8_t record[kMsgRecordSize] = {};
        memcpy(record, buf, std::min(count, sizeof record));
        link_.toPcMsg->PutRecord(record, sizeof record, -1);
        return static_cast<ssize_t>(count);
    }
    int Ioctl(unsigned long code, unsigned long) override { return code == 4 ? 0 : -1; }

  private:
    UsbLink link_ = AttachUsb(Root());
};

class UsbDatNode final : public NodeModel {
  public:
    ssize_t Read(void* buf, size_t count) override {
        const size_t n = link_.toBoardDat->Read(buf, count, -1);
        if (n == count) return static_cast<ssize_t>(n);
        link_.toBoardDat->Discard();
        return Gone();
    }
    ssize_t Write(const void* buf, size_t count) override {
        if (link_.toPcDat->Closed()) return Gone();
        return static_cast<ssize_t>(link_.toPcDat->Write(buf, count, -1));
    }
    int Ioctl(unsigned long code, unsigned long) override {
        return code == 1 ? static_cast<int>(BoardParamInt("usb.status", 1)) : -1;
    }

  private:
    UsbLink link_ = AttachUsb(Root());
};

SIM_REGISTER(RegisterDefaultNode("/dev/usbcmd", [] { return std::make_unique<UsbCmdNode>(); }));
SIM_REGISTER(RegisterDefaultNode("/dev/usbdat", [] { return std::make_unique<UsbDatNode>(); }));

}  // namespace
}  // namespace sim
