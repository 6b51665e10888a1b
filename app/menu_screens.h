// The standalone menus' screens: the titles and entry texts (byte for byte, trailing blanks
// kept), the drawing of a menu (cleared, title on line 1, entry on line 3) and the project line.
#pragma once

enum TopEntry : int { kTopRun, kTopSelect, kTopSetting, kTopBuffer, kTopMass, kTopGroup };
constexpr int kTopEntries = 6;

constexpr char kTopTitle[] = "  SELECT OPERATION";
constexpr const char* kTopTexts[kTopEntries] = {
    "1:RUN", "2:SELECT PROJECT", "3:SETTING", "4:BUFFER", "5:MASS PRODUCTION", "6:PROJECT GROUP",
};
constexpr char kSettingTitle[] = "       SETTING";
constexpr char kReadOptionText[] = "1:READ OPTION";
constexpr char kBufferTitle[] = "       BUFFER";
constexpr const char* kBufferTexts[2] = {"1:CHECKSUM      ", "2:DISPLAY BUFFER"};
constexpr char kMassTitle[] = "  MASS PRODUCTION";
constexpr char kIoTriggerText[] = "1:IO TRIGGER   ";
constexpr char kRunTitle[] = "        RUN";
constexpr char kSelectTitle[] = "   SELECT PROJECT";
constexpr char kGroupTitle[] = "   PROJECT GROUP";

// LcdClear, the title at 0, the entry at 20.
void DrawMenu(const char* title, const char* entry);
// The top menu showing entry.
void DrawTopMenu(int entry);
// The project line (line 2): up to 8 characters of DeviceName, a blank, then the Description
// in what is left of the line.
void DrawPrjLine();
// The project line and the production count on line 4 ("LEFT:%d", or "PRJ LOCKED" for 3 s at
// a count of 0): 1, or -3 when the count is 0.
int ShowPrj();
