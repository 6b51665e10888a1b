// The engine as it is: its power-on, connect (ending with the watchdog freeze) and power-off.
#include "eeprom_flash.h"

const SwdEngineConfig SwdConfig{.connectWrites = kWatchdogFreeze};
