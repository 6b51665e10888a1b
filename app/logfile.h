// The log file "/tmp/mmc/log.txt": run lines of standalone jobs, and the PC's log commands.
#pragma once

constexpr long long kLogFullSize = 0x1000000;

extern int LogClass;       // 0 off, 1 on (loglevel)
extern int LogFd;          // open when 1 or more; -1 after InitLog with class 0
extern long long LogSize;  // size measured by InitLog

// Opens (class not 0) or empties (class 0) the log; 1, or -1 when it cannot be opened.
int InitLog();
// Appends line when an SD card is present, the class is above 0 and the log is open.
void WriteLog(const char* line);
// Commands 12 to 15.
void LogDeal(int id, int p1);
// Record 144 when the log file has grown past kLogFullSize.
void ReportLogFull();
