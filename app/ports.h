// Input lines of the board the control program reads itself: the ATE input byte, the socket
// sensor and the port-E pin of command 45.
#pragma once

// GPD8 to GPD15 as one byte: project number in bits 0 to 5, start in bit 7.
int AteInput();
// GPD3: 1 while a device sits in the socket.
int SocketSensor();
// Kind 3: GPE14 becomes an input (0). Kind 8: GPE15 and GPE14 as bits 1 and 0.
int PortEPin(int kind, int value);
