// nor_spi_sectorunprotect: SPI NOR flash with 4-byte-address page programming (0x12), fast
// reads with 3-byte addresses, two status registers and per-sector unprotect (0xE1) before a
// chip erase.
#pragma once

void TargetPowerOn();
void SectorUnprotectMap();

void ReadId();
void Program();
void Read();
void Verify();
void BlankCheck();
void Erase();
void Protect();
void Unprotect();
