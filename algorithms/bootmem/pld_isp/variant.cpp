#include "program.h"

// The compact identification fields of the devices whose rows and columns add up to 142.
const PldIspVariant IspVariant{.compactIdAt142 = true};
