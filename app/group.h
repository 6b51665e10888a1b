// Project-group files (".qgf"): up to 32 member projects with their position numbers.
#pragma once

constexpr int kGroupMax = 32;

extern char GroupNames[kGroupMax][32];
extern unsigned char GroupPos[kGroupMax];  // position - 1
extern int GroupCount;
extern int GroupOption;  // 0: a group run stops at the first member that does not succeed

// Reads the group file: the member count (1 to 32); 0 for a count outside that or a missing
// member file; -1 when the file cannot be opened or its first two lines are malformed.
int ReadGroup(const char* name);
