// Triggered mass production from the standalone MASS PRODUCTION menu: the selected project's
// AUTO run once per device, started by the socket sensor (GPD3) once a device has stayed in
// the socket for the project's GDelay.
#pragma once

// Entry "1:IO TRIGGER": runs MassProduction.
void MenuIoTrigger();
// Waits for devices until ESC and runs AUTO on each; returns to the MASS PRODUCTION menu.
void MassProduction();
