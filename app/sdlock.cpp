#include "sdlock.h"

#include <cstdio>
#include <cstdlib>

#include "app_state.h"
#include "framework/bringup.h"
#include "framework/hostlink.h"
#include "framework/lcd.h"
#include "key_entry.h"
#include "panel.h"
#include "platform.h"
#include "records.h"
#include "store.h"

int PasswordTries = 0;
int PrjKeyExpected = 0;

namespace {

constexpr int kStatusPwdFailed = 0x1000000;

// Runs password operation op (4 set, 5 unlock, 8 clear); true when the card's status then
// shows the password taken.
bool PasswordTaken(int op, int password) {
    EncodeIoctl(op, password);
    const int status = EncodeIoctl(1, 0);
    return status >= 0 && (status & kStatusPwdFailed) == 0;
}

// After a successful password operation: detect the card again and mount it. false when it
// is still locked or gone.
bool Redetect() {
    EncodeIoctl(7, 0);
    plat::Sleep(1);
    const int r = CheckSd();
    SdIn = r >= 0 || SdLocked;
    if (SdLocked || r < 0) return false;
    if (r == 1) {
        plat::System("mknod /dev/sd b 179 1");
        plat::System("mount -t vfat /dev/sd   /tmp/mmc");
    }
    DropInterruptedStore();
    return true;
}

}  // namespace

void SdCmd(int sub, int password) {
    int status;
    switch (sub) {
        case 1:
            status = EncodeIoctl(1, 0);
            Console("sd status :0x%x\n", unsigned(status));
            return;
        case 2:
            if (EncodeIoctl(2, 0) >= 0) SendCode(kMsgDone, 10);
            return;
        case 3:
            if (EncodeIoctl(3, password) >= 0) SendCode(kMsgDone, 9);
            return;
        case 4:
            if (!PasswordTaken(4, password)) {
                Console("#D:Fail(pwd) \n");
                SendCode(kMsgError, 14);
            } else {
                SendCode(kMsgDone, 7);
            }
            return;
        case 5:
            if (!PasswordTaken(5, password)) {
                Console("#D:Fail(pwd) \n");
                SendCode(kMsgError, 14);
            } else if (!Redetect()) {
                Console("#D:Fail to unlock\n");
                SendCode(kMsgError, 14);
            } else {
                SendCode(kMsgDone, 7);
            }
            return;
        case 7:
            EncodeIoctl(7, 0);
            return;
        case 8:
            if (!SdIn || SdLocked) {
                Console("#D:need to unlock firstly\n");
                SendCode(kMsgError, 13);
            } else if (CountPrj() > 0) {
                Console("#D:need to rm prjs firstly\n");
                SendCode(kMsgError, 15);
            } else if (!PasswordTaken(8, password)) {
                Console("#D:Fail(pwd)\n");
                SendCode(kMsgError, 14);
            } else {
                SendCode(kMsgDone, 8);
            }
            return;
        default:
            Console("#D:invalid sd cmd\n");
            return;
    }
}

int UnlockSd() {
    constexpr char kHeading[] = "     SD LOCKED";
    EntryDigits digits = "000000";
    while (EnterDigits(kHeading, digits) == 1) {
        if (PasswordTries >= 3) {
            LcdClear();
            LcdCmd(kLcdCursorOff);
            Show(20, "  PASSWORD LOCKED");
            plat::Sleep(2);
            return -1;
        }
        int password = DigitsValue(digits);
        if (password < 0 || password > 999999) password = 0;
        if (!PasswordTaken(5, password)) {
            Console("#D:Fail(pwd) \n");
            LcdCmd(kLcdCursorOff);
            Show(20, "  KEY INCORRECT!");
            plat::Sleep(2);
            ++PasswordTries;
            continue;
        }
        Console("#Ok PASSWORD\n");
        Show(20, "      KEY OK!");
        LcdCmd(kLcdCursorOff);
        plat::Sleep(1);
        if (!Redetect()) {
            Show(20, "  FAIL TO UNLOCK!");
            plat::Sleep(2);
            Console("#D:Fail to unlock\n");
            return 0;
        }
        return 1;
    }
    return -1;
}

int AskPrjKey() {
    constexpr char kHeading[] = "     PRJ LOCKED";
    EntryDigits digits = "000000";
    while (EnterDigits(kHeading, digits) == 1) {
        if (DigitsValue(digits) == PrjKeyExpected) {
            Console("#D:Ok PASSWORD\n");
            Show(20, "      KEY OK!");
            LcdCmd(kLcdCursorOff);
            plat::Sleep(1);
            PrjKeyOk = 1;
            return 1;
        }
        LcdCmd(kLcdCursorOff);
        Show(20, "  KEY INCORRECT!");
        plat::Sleep(2);
    }
    return -1;
}
