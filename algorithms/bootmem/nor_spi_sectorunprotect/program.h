// nor_spi_sectorunprotect: SPI NOR flash with 4-byte-address page programming (0x12), fast
// reads with 3-byte addresses, two status registers and per-sector unprotect (0xE1) before a
// chip erase. Its handlers are those of spinor_ops.h.
#pragma once

void SectorUnprotectMap();
