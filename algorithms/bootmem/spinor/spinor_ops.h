// The handlers of the SPI NOR programs whose operation table is the array table
// (array_op_table.cpp): each such program defines them.
#pragma once

void ReadId();
void Program();
void Read();
void Verify();
void BlankCheck();
void Erase();
void Protect();
void Unprotect();
