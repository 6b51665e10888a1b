// CAN through the "/dev/can" driver (DeviceOpen kind 4): one frame of 1 to 8 data bytes per
// write or read, identifiers and bit rate by control codes, and messages of up to 4095 bytes in
// the ISO 15765-2 framing (single, first, consecutive and flow-control frames).
#pragma once

constexpr int kCanMessageMax = 4095;

// Control codes 1 and 2 (identifiers, passed through); other codes do nothing.
void CanCtl(int arg, int code);
// Selector 1 to 3: the driver's result of code 3 with the bit-rate index selector - 1; else 0.
int CanSetRate(int selector);
int CanCtl4(int arg);
int CanCtl9(int arg);
// Sends a message of n bytes; the result of the last frame write, -1 for a bad length.
int CanSend(const void* data, int n);
// Receives count bytes from whole frames; time-out in ms (0: none). The count, or -1 on time-out.
int Can_Recv(void* buffer, int count, int timeoutMs);
// Receives a message of n bytes into destination: the last receive's count, or -1 (bad first
// frame, a receive timed out or a bad length), -2 (flow control not sent), -3 (bad consecutive
// frame), -4 (bad last frame).
int Can_Read(void* destination, int n);
