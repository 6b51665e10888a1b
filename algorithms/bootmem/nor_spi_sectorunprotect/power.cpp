#include "program.h"
#include "spinor.h"

void TargetPowerOn() {
    NorPowerOn({.supply0 = NorPowerRow::Supply0::kFirst,
                .afterFpgaMs = 20,
                .closingUs = 100,
                .initDone = true});
}
