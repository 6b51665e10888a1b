// The ICSP port's lines as the ICSP programs drive them: every level change of MCLR (GPH7), the
// clock PGC (GPG6) and the data line PGD (GPG5) is one read-modify-write of GPHDAT or GPGDAT
// through GIObaseAddr, and PGD is sampled from GPGDAT. Pin modes and the direction line (GPG2)
// go through the pin services. Both the 16-bit and the 8-bit ICSP layers are built on these.
#pragma once

// Logical target pins of the port.
constexpr unsigned kPinMclr = 3, kPinPgc = 4, kPinPgd = 5, kPinDirection = 7;

void IcspMclr(bool high);
void IcspPgc(bool high);
// PGD's latch to a level; a level it already holds is no edge and costs no register access.
void IcspPgd(int level);
// PGD's latch to a level with its register access even when it holds the level already, for
// streams whose clock period counts on it.
void IcspPgdWrite(int level);
// True while PGD reads high.
bool IcspPgdHigh();
// After PGD was an input: a read-modify-write of GPGDAT latched whatever PGD read, so the next
// level is written out whatever it is.
void IcspPgdForget();
