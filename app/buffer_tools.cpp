#include "buffer_tools.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app_state.h"
#include "framework/bringup.h"
#include "framework/driver.h"
#include "framework/lcd.h"
#include "framework/params.h"
#include "menu_screens.h"
#include "panel.h"
#include "platform.h"
#include "store.h"

namespace {

constexpr int kLine3 = 20, kLine4 = 84;
constexpr int kFieldDigits = 8;
constexpr int kAfterField = 8;      // the digit index of the column after a field
constexpr int kEndDigitsAt = 30;    // "ENDADDR  :" on line 3
constexpr int kStartDigitsAt = 74;  // "STARTADDR:" on line 2
constexpr int kWordDigitsAt = 29;   // the data digits of the buffer display
constexpr int kLastWordDigit = 16;  // index 9 to 16: the data digits
constexpr size_t kSumPiece = 1024;

using Field = char[kFieldDigits + 1];

int64_t BufferSize() {
    return PrjInf.BufSize[0];
}

// The file offset of a buffer-0 address (the low 32 bits of the buffer's offset are used).
long FileOffset(uint32_t address) {
    return long(int64_t(uint32_t(PrjInf.BufOffset[0])) + address);
}

uint32_t FieldValue(const char* field) {
    return uint32_t(std::strtoul(field, nullptr, 16));
}

void SetField(Field& field, uint32_t value) {
    std::snprintf(field, sizeof field, "%08X", value);
}

char DigitUp(char c) {
    return c == '9' ? 'A' : c == 'F' ? '0' : char(c + 1);
}

char DigitDown(char c) {
    return c == 'A' ? '9' : c == '0' ? 'F' : char(c - 1);
}

// An address digit stepped up or down; a step that makes the value larger (every UP but
// F to 0, and DOWN's 0 to F) is taken back when the value would pass limit.
void StepDigit(Field& field, int index, bool up, int64_t limit) {
    const char was = field[index];
    field[index] = up ? DigitUp(was) : DigitDown(was);
    const bool grows = up ? was != 'F' : was == '0';
    if (grows && int64_t(FieldValue(field)) > limit) field[index] = was;
}

// The last address digit moves by whole words: 0, 4, 8, C and round again.
void StepWordDigit(Field& field, bool up, int64_t limit) {
    static constexpr char kSteps[] = "048C";
    const char was = field[kFieldDigits - 1];
    const char* at = std::strchr(kSteps, was);
    const int k = at ? int(at - kSteps) : 0;
    const int next = up ? (k + 1) % 4 : (k + 3) % 4;
    field[kFieldDigits - 1] = kSteps[next];
    const bool grows = up ? next != 0 : k == 0;
    if (grows && int64_t(FieldValue(field)) > limit) field[kFieldDigits - 1] = was;
}

// RIGHT and LEFT move the cursor and its index over the columns 0 to last: true when the key
// was one of them.
bool MoveCursor(int key, int& index, int last) {
    if (key == kKeyRight) {
        if (index < last) {
            LcdCmd(kLcdCursorRight);
            ++index;
        }
        return true;
    }
    if (key == kKeyLeft) {
        if (index > 0) {
            LcdCmd(kLcdCursorLeft);
            --index;
        }
        return true;
    }
    return false;
}

void ShowRangeField(bool end, const Field& field) {
    char text[32];
    std::snprintf(text, sizeof text, end ? "ENDADDR  :%s" : "STARTADDR:%s", field);
    Show(end ? kLine3 : 64, text);
}

// The cursor back after the end field (where ENTER leaves it).
void CursorAfterEndField() {
    LcdPutc(kEndDigitsAt + kFieldDigits, ' ');
    LcdCmd(kLcdCursorLeft);
}

void BackToBufferMenu(int entry) {
    LcdCmd(kLcdCursorOff);
    DrawMenu(kBufferTitle, kBufferTexts[entry]);
}

// A tool's changes reach the card when it closes the project file; it opens it again after.
void CloseAndSync() {
    ClosePrjFile();
    SyncFiles();
}

void Reopen() {
    if (!OpenPrjFile()) Show(kLine3, "   INIT PRJ ERROR");
}

uint32_t LittleEndian(const uint8_t (&word)[4]) {
    return uint32_t(word[0]) | uint32_t(word[1]) << 8 | uint32_t(word[2]) << 16 |
           uint32_t(word[3]) << 24;
}

// The word of the buffer display at address; bytes past the end of the file read as 0.
void ReadWord(uint32_t address, uint8_t (&word)[4]) {
    std::memset(word, 0, sizeof word);
    if (std::fseek(PrjFile, FileOffset(address), SEEK_SET) == 0)
        (void)!std::fread(word, 1, sizeof word, PrjFile);
}

void ShowWord(const uint8_t (&word)[4]) {
    char text[12];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X", word[0], word[1], word[2], word[3]);
    Show(kWordDigitsAt, text);
}

// The buffer display shows and changes whole words, so an address is only offered when its
// word lies inside buffer 0: a word reaching past its end would be written into whatever
// section follows.
int64_t LastWordAddress() {
    return BufferSize() - 4;
}

}  // namespace

uint32_t EditNibble(uint8_t (&word)[4], int index, int down) {
    uint8_t& byte = word[(index - 9) / 2];
    const bool high = (index - 9) % 2 == 0;
    int digit = high ? byte >> 4 : byte & 0x0F;
    digit = down ? (digit + 15) % 16 : (digit + 1) % 16;
    byte = uint8_t(high ? (byte & 0x0F) | digit << 4 : (byte & 0xF0) | digit);
    LcdPutc(20 + index, "0123456789ABCDEF"[digit]);
    LcdCmd(kLcdCursorLeft);
    return LittleEndian(word);
}

int CalcSum(uint32_t start, uint32_t end) {
    Show(kLine4, "CHECKING...");
    uint32_t sum = 0;
    if (PrjFile) {
        if (std::fseek(PrjFile, FileOffset(start), SEEK_SET) == 0) {
            uint8_t piece[kSumPiece];
            for (uint64_t left = uint64_t(end) - start + 1; left > 0;) {
                const size_t want = left < kSumPiece ? size_t(left) : kSumPiece;
                const size_t got = std::fread(piece, 1, want, PrjFile);
                for (size_t i = 0; i < got; ++i) sum += piece[i];
                if (got < want) break;
                left -= got;
            }
        }
        std::rewind(PrjFile);
    }
    if ((Param.ckt & 0x0F) == 1) sum = ~sum;
    if ((Param.ckt & 0x0F) == 2) sum = 0u - sum;
    Console("#D:size:%lld cs:%d ncs:%d ckt:%d autocs:%x,addr:%x\n",
            static_cast<long long>(BufferSize()), PrjInf.cs, int(sum), Param.ckt, PrjInf.autocs,
            unsigned(PrjInf.CsSaveAddr));
    LcdClrLine(kLine4);
    char text[24];
    std::snprintf(text, sizeof text, "SUM:%X", sum);
    Show(kLine4, text);
    CursorAfterEndField();
    if ((PrjInf.autocs & 0x80) == 0 || !PrjFile) return 1;

    plat::Sleep(3);
    LcdClrLine(kLine4);
    const int length = PrjInf.autocs & 0x0F;
    // Little-endian, or (bit 6) the 16-bit or 32-bit form most significant byte first.
    uint8_t bytes[4] = {uint8_t(sum), uint8_t(sum >> 8), uint8_t(sum >> 16), uint8_t(sum >> 24)};
    if ((PrjInf.autocs & 0x40) && (length == 2 || length == 4)) std::reverse(bytes, bytes + length);
    const int64_t at = PrjInf.CsSaveAddr;
    if (at < 0 || std::fseek(PrjFile, FileOffset(uint32_t(at)), SEEK_SET) != 0) {
        Show(kLine4, "E:INVALID ADDR");
        plat::Sleep(3);
        return 1;
    }
    if (length != 1 && length != 2 && length != 4) {
        Show(kLine4, "E:SUM LEN INVALID");
        plat::Sleep(3);
        return 1;
    }
    // The save address comes from the file: a sum that would not lie inside buffer 0 would
    // overwrite the next section (another buffer, the serial-number record).
    if (at + length > BufferSize()) {
        Console("#E:sum at %llx + %d is outside buffer 0 (%lld bytes)\n",
                static_cast<unsigned long long>(at), length, static_cast<long long>(BufferSize()));
        Show(kLine4, "E:INVALID ADDR");
        plat::Sleep(3);
        return 1;
    }
    std::fwrite(bytes, 1, size_t(length), PrjFile);
    CloseAndSync();
    std::snprintf(text, sizeof text, "SAVE SUM AT %X", unsigned(PrjInf.CsSaveAddr));
    Show(kLine4, text);
    Reopen();
    return 1;
}

int SumRange() {
    Field fields[2];  // 0 start, 1 end
    SetField(fields[0], uint32_t(Param.CsStart));
    SetField(fields[1], uint32_t(Param.CsEnd));
    ShowRangeField(false, fields[0]);
    ShowRangeField(true, fields[1]);
    LcdCmd(kLcdCursorOn);
    LcdCmd(kLcdCursorLeft);
    int active = 1, index = kFieldDigits - 1;
    for (;;) {
        const int key = GetKey();
        if (key == kKeyEsc) return 0;
        if (MoveCursor(key, index, kAfterField)) continue;
        if ((key == kKeyUp || key == kKeyDown) && index < kAfterField) {
            StepDigit(fields[active], index, key == kKeyUp, BufferSize() - 1);
            // The digit as it stands now (a refused step puts the old one back), the cursor on it.
            LcdPutc((active == 1 ? kEndDigitsAt : kStartDigitsAt) + index, fields[active][index]);
            LcdCmd(kLcdCursorLeft);
        } else if (key == kKeyUp || key == kKeyDown) {
            active = 1 - active;
            ShowRangeField(active == 1, fields[active]);
        } else if (key == kKeyEnter) {
            const uint32_t start = FieldValue(fields[0]), end = FieldValue(fields[1]);
            Console(" saddr :%X  eaddr:%X\n", start, end);
            if (start < BufferSize() && end < BufferSize() && end >= start) {
                CalcSum(start, end);
            } else {
                LcdClrLine(kLine4);
                Show(kLine4, "INVALID ADDR!");
                CursorAfterEndField();
            }
            active = 1;
            index = kAfterField;
        }
    }
}

void MenuChecksum() {
    LcdClear();
    Show(0, "      CHECKSUM");
    if (PrjFile) {
        SumRange();
    } else {
        Show(kLine3, "   NO PRJ SELECTED");
        plat::Sleep(2);
    }
    while (GetKey() != kKeyEsc) {
    }
    BackToBufferMenu(0);
}

void MenuDisplayBuffer() {
    LcdClear();
    Show(0, "   DISPLAY BUFFER");
    bool changed = false;
    if (!PrjFile) {
        Show(kLine3, "   NO PRJ SELECTED");
        plat::Sleep(2);
    } else {
        Field address;
        SetField(address, 0);
        uint8_t word[4], last[4];
        ReadWord(0, word);
        std::memcpy(last, word, sizeof last);
        ShowWord(word);
        Show(kLine3, "00000000:");
        LcdPutc(kLine3 + 6, '0');  // the cursor on the last address digit
        int index = kFieldDigits - 1;
        LcdCmd(kLcdCursorOn);
        for (;;) {
            const int key = GetKey();
            if (key == kKeyEsc || key == kKeyEnter) break;
            const bool up = key == kKeyUp;
            if (MoveCursor(key, index, kLastWordDigit)) continue;
            if ((key == kKeyUp || key == kKeyDown) && index < kFieldDigits) {
                if (index == kFieldDigits - 1) {
                    StepWordDigit(address, up, LastWordAddress());
                } else {
                    StepDigit(address, index, up, LastWordAddress());
                }
                ReadWord(FieldValue(address), word);
                std::memcpy(last, word, sizeof last);
                LcdClrLine(kLine4);
                ShowWord(word);
                LcdPutc(kLine3 + index, address[index]);
                LcdPutc(kLine3 + index - 1, index > 0 ? address[index - 1] : ' ');
            } else if ((key == kKeyUp || key == kKeyDown) && index > kFieldDigits &&
                       int64_t(FieldValue(address)) <= LastWordAddress()) {
                const uint32_t value = EditNibble(word, index, up ? 0 : 1);
                if (std::memcmp(word, last, sizeof word) != 0 &&
                    std::fseek(PrjFile, FileOffset(FieldValue(address)), SEEK_SET) == 0) {
                    Console("#D:data changed:%X\n", value);
                    std::fwrite(word, 1, sizeof word, PrjFile);
                    std::memcpy(last, word, sizeof last);
                    changed = true;
                }
            }
        }
    }
    if (changed) {
        CloseAndSync();
        LcdClrLine(kLine4);
        Show(kLine4, "SAVE OK AND EXIT");
        Reopen();
    } else {
        Show(kLine4, "DATA NOT CHANGED!");
    }
    plat::Sleep(3);
    BackToBufferMenu(1);
}
