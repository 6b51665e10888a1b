// Program, Read, Verify and BlankCk of the main flash, in 4 KiB blocks.
#include "sector_flash.h"

void Program() {
    ProgramArea(MainArea(), kWordProgramming);
}

void Read() {
    ReadArea(MainArea());
    ReadOptionInfo();
}

void Verify() {
    VerifyArea(MainArea());
}

void BlankCk() {
    BlankArea(MainArea());
}
