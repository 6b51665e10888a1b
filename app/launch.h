// Starting a chip operation's program in the child as "/tmp/algo": the command lines of native
// and player programs, the position number and the operation list.
#pragma once

// In the child: starts the native program; ends the child with a failure if that fails.
[[noreturn]] void ExecAlg(const char* project, int index);
// In the child: powers the target and starts the SVF (AlgKind 4) or XSVF (5) player.
[[noreturn]] void ExecSvf(const char* project, int vcc, int vpp);
// In the child: powers the target and starts the "s/d" player (AlgKind 1 to 3).
[[noreturn]] void ExecPlayer(const char* project, const char* opName, int vcc, int vpp);
// Shifts the low 8 bits of the position number out on GPE15 (data) and GPE14 (clock).
void ShiftPos(int position);
// Rebuilds OpList from OpNames: "AUTO" and the names, upper-cased.
void SplitOps(const char* opNames);
// The work-mode tag argument of an algorithm program ("_m1__er1__hv1_").
void BuildTags(char* out, int size);
// Name of operation index in OpList ("" outside it).
const char* OpName(int index);
// A player program (AlgKind 1 to 5) is delivered in place of an algorithm program.
bool IsPlayer(int algKind);
