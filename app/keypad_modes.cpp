// The keypad-driven modes until their menus are built: the board shows its mode and waits.
#include "app_state.h"
#include "framework/lcd.h"
#include "modes.h"
#include "platform.h"

void MenuLoop() {
    Console("#W:standalone menus are not available in this build\n");
    Show(20, "  MENUS UNAVAILABLE");
    for (;;) plat::Sleep(1);
}

void AteLoop() {
    Console("#W:ATE loop is not available in this build\n");
    Show(20, "  ATE UNAVAILABLE");
    for (;;) plat::Sleep(1);
}
