// ATE mode until its loop is built: the board shows its mode and waits. (The standalone menus
// are in menus.cpp.)
#include "app_state.h"
#include "framework/lcd.h"
#include "modes.h"
#include "platform.h"

void AteLoop() {
    Console("#W:ATE loop is not available in this build\n");
    Show(20, "  ATE UNAVAILABLE");
    for (;;) plat::Sleep(1);
}
