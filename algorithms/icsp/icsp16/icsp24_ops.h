// The operations of the 16-bit programs with configuration registers or configuration words, in
// the order of their operation table; each program defines the handlers.
#pragma once

void ReadId();
void Program();
void Read();
void Verify();
void BlankCheck();
void Erase();
void Security();
