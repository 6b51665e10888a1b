// The handlers every BDM program has, in the order of their shared operation table
// (bdm_op_table.cpp): "AUTO", "Program", "Read", "Verify", "BlankCheck", "Erase", "Security",
// "$".
#pragma once

void Program();
void Read();
void Verify();
void BlankCheck();
void Erase();
void Security();
