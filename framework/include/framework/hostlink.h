// The host link: 48-byte message records to the PC and raw data blocks both ways, over the USB
// nodes or one TCP connection.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct MsgRecord {
    int32_t Code;
    int32_t Value;
    char Text[40];
};
#pragma pack(pop)
static_assert(sizeof(MsgRecord) == 48);

enum MsgCode : int32_t {
    kMsgDone = 128,
    kMsgError = 129,
    kMsgOpStart = 130,
    kMsgDataAddr = 131,
    kMsgDataWanted = 132,
    kMsgDataFollows = 133,
    kMsgConfigFollows = 134,
    kMsgPrjList = 135,
    kMsgLogSize = 137,
    kMsgTextInfo = 138,
    kMsgText = 139,
    kMsgLogFull = 144,
    kMsgProgress = 145,
    kMsgSupplySwitch = 147,
    kMsgSupplyLevel = 148,
    kMsgMassState = 150,
    kMsgPinState = 152,
    kMsgSerialText = 256,
};

extern int SockFd;
extern int NonBlocking;
extern int LinkLost;
extern int ParentSide;

MsgRecord MakeMsg(int32_t code, int32_t value, const char* text);
int SendMsg(MsgRecord rec);
void SendText(const char* text);
int WriteDat(const void* data, int length);
int ReadDat(void* data, int length);
int WriteSock(int fd, const void* data, int length);
int ReadSock(int fd, void* data, int length);
int InitNet(const char* localIp, int localPort, const char* serverIp, int serverPort,
            int nonBlocking);
int ConnectNet();
