// Program, Read, Verify and BlankCk of the main flash, in 4 KiB blocks.
#include "cortexm_flash.h"

void Program() {
    ProgramArea(MainArea());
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
