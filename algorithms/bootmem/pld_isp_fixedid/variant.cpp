#include "program.h"

// Always the standard 41-bit identification fields.
const PldIspVariant IspVariant{.compactIdAt142 = false};
