// The single-bank program that accepts only CTRL/STAT 0xF0000000 after the power-up request.
#include "sector_flash.h"

const SwdEngineConfig SwdConfig{.strictPowerUp = true, .connectWrites = kWatchdogFreeze};
const SectorFlashVariant FlashVariant{.dualBank = false};
