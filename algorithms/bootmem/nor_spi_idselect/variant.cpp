// nor_spi_idselect: the array operations of nor_spi_secreg with the ID form and the status
// registers the ParamBlock chooses; no OTP area.
#include "secreg.h"

const SecRegVariant Variant{
    .power = {.vcc2 = true, .afterFpgaMs = 20, .closingUs = 100, .initDone = true},
    .idForms = true,
    .quickErasePoll = true,
    .sr2MaskInWord3 = true};
