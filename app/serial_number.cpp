#include "serial_number.h"

#include <strings.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app_state.h"
#include "framework/bringup.h"
#include "framework/driver.h"
#include "framework/lcd.h"
#include "framework/params.h"
#include "panel.h"
#include "platform.h"
#include "sn_value.h"
#include "store.h"

namespace {

constexpr int kRecordMax = 60;

// The record as LoadSn found it: the value text (from the value offset on) and the buffer.
char ValueText[kRecordMax + 1] = {};
int SnBuffer = 0;

// The projects whose number could not be stepped; the record still holds the used number, so
// even a new selection of one of them would give it again.
std::vector<std::string> StoppedProjects;

bool FeatureOn() {
    return (WorkMode == 2 || WorkMode == 3) && Param.SnEnable == 1 && PrjInf.SnLen <= kRecordMax;
}

// Offsets are sums of file fields: one that a stream cannot reach is not written.
bool WriteAt(int64_t offset, const void* data, size_t length) {
    if (offset < 0 || offset > LONG_MAX) return false;
    return std::fseek(PrjFile, long(offset), SEEK_SET) == 0 &&
           std::fwrite(data, 1, length, PrjFile) == length;
}

int SnLine() {
    return WorkMode == 2 ? 64 : 84;
}

// "SN:" and the number's digits: up to 16 of them through LcdText, else the last 16.
void ShowDigits(const std::string& digits) {
    const int line = SnLine();
    LcdClrLine(line);
    const std::string text =
        "SN:" + (digits.size() <= 16 ? digits : digits.substr(digits.size() - 16));
    if (digits.size() <= 16) {
        LcdText(line, text.c_str());
    } else {
        LcdWrite(line, text.c_str(), 19);
    }
}

bool Damaged(const char* why, int detail) {
    Console("#W:sn record %s %d, serial numbers off\n", why, detail);
    return false;
}

// The mends of the record's own checks: what the board would otherwise read or write outside
// the record or the buffer image.
bool RecordSound(const char* record, int length, int& valueOffset, SnValue& value) {
    if (length <= 0) return Damaged("length", length);
    int blanks = 0;
    valueOffset = 0;
    for (int i = 0; i < length && blanks < 2; ++i) {
        if (record[i] == ' ' && ++blanks == 2) valueOffset = i + 1;
    }
    if (blanks < 2) return Damaged("blanks", blanks);
    const int buffer = record[0] - '0';
    if (buffer < 0 || buffer >= PrjInf.BufCount) return Damaged("buffer", buffer);
    const uint32_t start = uint32_t(PrjInf.SnStart), end = uint32_t(PrjInf.SnEnd);
    if (end < start || int64_t(end) >= PrjInf.BufSize[buffer]) return Damaged("end", int(end));
    if (!ParseSnValue(std::string_view(record + valueOffset,
                                       strnlen(record + valueOffset, size_t(length - valueOffset))),
                      value))
        return Damaged("value at", valueOffset);
    SnBuffer = buffer;
    return true;
}

}  // namespace

int LoadSn(int show) {
    if (!FeatureOn() || !OpenPrjFile()) return 0;
    std::memset(ValueText, 0, sizeof ValueText);
    char record[kRecordMax] = {};
    const int length = PrjInf.SnLen;
    if (length > 0 && std::fseek(PrjFile, long(PrjInf.SnOffset), SEEK_SET) == 0)
        (void)!std::fread(record, 1, size_t(length), PrjFile);
    ClosePrjFile();
    int valueOffset = 0;
    SnValue value;
    if (!RecordSound(record, length, valueOffset, value)) return 0;
    std::memcpy(ValueText, record + valueOffset, size_t(length - valueOffset));
    if (show) {
        std::string digits;
        for (const char* c = ValueText; *c; ++c)
            if (*c != ' ' && *c != '\r' && *c != '\n') digits += *c;
        ShowDigits(digits);
    }
    return valueOffset;
}

int StepSn(int valueOffset, int step, int show) {
    if (!FeatureOn() || valueOffset <= 0) return 0;
    SnValue value;
    if (!ParseSnValue(ValueText, value) || !OpenPrjFile()) return 0;
    const SnStepped stepped =
        StepSnValue(value.Bytes(), PrjInf.SnFormat, PrjInf.SnLittle != 0, step);
    if (stepped == SnStepped::kUnknownFormat) return 0;
    if (stepped == SnStepped::kNoRoom) {
        ClosePrjFile();
        Console("#E:sn %s + %d does not fit its %d bytes\n", ValueText, step, value.count);
        LcdClrLine(SnLine());
        Show(SnLine(), "SN OVERFLOW");
        if (!SnStopped()) StoppedProjects.emplace_back(ProjectName);
        return -1;
    }
    if (step != 0) {
        for (int k = 0; k < value.count; ++k) {
            char pair[3];
            std::snprintf(pair, sizeof pair, "%02X", value.bytes[size_t(k)]);
            std::memcpy(ValueText + value.at[size_t(k)], pair, 2);
        }
        WriteAt(int64_t(PrjInf.SnOffset) + valueOffset, ValueText,
                size_t(PrjInf.SnLen - valueOffset));
    }
    // SnStart to SnEnd, but never more than the value's own bytes.
    const int64_t range = int64_t(uint32_t(PrjInf.SnEnd)) - int64_t(uint32_t(PrjInf.SnStart)) + 1;
    const size_t count = size_t(range < value.count ? range : value.count);
    WriteAt(int64_t(uint32_t(PrjInf.BufOffset[SnBuffer])) + uint32_t(PrjInf.SnStart),
            value.bytes.data(), count);
    ClosePrjFile();
    if (show) {
        std::string digits;
        for (int k = 0; k < value.count; ++k) {
            char pair[3];
            std::snprintf(pair, sizeof pair, "%02X", value.bytes[size_t(k)]);
            digits += pair;
        }
        ShowDigits(digits);
    }
    SyncFiles();
    return 1;
}

bool SnStopped() {
    for (const std::string& name : StoppedProjects)
        if (strcasecmp(name.c_str(), ProjectName) == 0) return true;  // the card ignores case
    return false;
}
