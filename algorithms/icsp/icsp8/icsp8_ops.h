// The operations of both 8-bit ICSP programs, in the order of their operation table; each
// program defines the handlers.
#pragma once

void Program();
void Read();
void Verify();
void BlankCheck();
void Erase();
void Protect();
