// The control program's front panel: keypad, the LCD operations the menus need beside the
// framework's LCD services, the three LEDs, and the target supplies as the control program
// drives them (no work-mode test, unlike PowerSwitch and SetLevel).
#pragma once

enum KeyCode : int {
    kKeyEnter = 31,
    kKeyEsc = 47,
    kKeyLeft = 55,
    kKeyRight = 59,
    kKeyUp = 61,
    kKeyDown = 62,
    kKeyNone = 63,
};

enum LedNumber : int { kLedBusy = 8, kLedFail = 9, kLedPass = 10 };

// HD44780 instruction bytes of the entry fields.
enum LcdInstruction : int {
    kLcdCursorOff = 12,
    kLcdCursorOn = 14,
    kLcdCursorLeft = 16,
    kLcdCursorRight = 20,
};

// The key held (63 none); waits at most about 40 ms for its release.
int GetKey();
void LcdClrLine(int position);
void LcdCmd(int instruction);
void LcdPutc(int position, int character);
// led 8 to 10, state 0 off or 1 on; 0, or -1 for a bad argument (with its console line).
int DisLed(int led, int state);
// The LEDs at the end of a job: pass for a result above 0, else fail.
void ResultLed(int result);
void VxxOnOff(int channel, int on);
void SetVxx(int channel, int level);
// Levels 0, a 1 ms pause, then every switch off: the end of every standalone job and start-up.
void AllVxxOff();
