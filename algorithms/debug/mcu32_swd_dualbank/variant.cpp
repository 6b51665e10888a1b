#include "cortexm_flash.h"

const CortexmFlashVariant FlashVariant{.dualBank = true, .strictPowerUp = false};
