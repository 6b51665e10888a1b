// The LAN link of the LAN board: its own address, reconnection, the SIGPIPE hook, the echo
// keep-alive and the address settings of command 51.
#pragma once

struct CmdRecord;

// Sets the address of "eth0" (SIOCSIFADDR); 0, or -1 for a malformed address or a failed
// request.
int SetLocalIp(const char* address);
// Connects to the server anew and waits until it succeeds.
void ReConnect();
// Installs OnSigPipe for SIGPIPE; 0, or -1.
int InitSigPipe();
void OnSigPipe(int signal);
// The keep-alive tick (SIGALRM handler).
void KeepAlive(int signal);
// Opens the keep-alive's raw ICMP socket towards the server; ends the process with status 1
// when it cannot.
void InitPing(const char* serverAddress);
// One echo exchange: the request, then up to ten tries 50 ms apart for the reply (packets that
// are not it cost no try); 1 answered, -1 not.
int Ping();
// Command 51 with P1 4 or less: stores one setting and saves the settings.
void LanSet(const CmdRecord& cmd);
// A dotted IPv4 address text of four parts 0 to 255.
bool Ipv4Text(const char* text);
