#include "cortexm_flash.h"

// The single-bank program that accepts only CTRL/STAT 0xF0000000 after the power-up request.
const CortexmFlashVariant FlashVariant{.dualBank = false, .strictPowerUp = true};
