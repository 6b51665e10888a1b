#include <initializer_list>

#include "framework/framework.h"
#include "icsp16_wire.h"
#include "icsp24_ops.h"
#include "icsp24_stream.h"
#include "icsp24_words.h"
#include "keyed.h"
#include "target_power_off.h"

using namespace icsp24;

namespace keyed {
namespace {

constexpr int kEraseWaitMs = 350;
constexpr uint32_t kMovW3Nvmadr = 0x883953;   // MOV W3, NVMADR
constexpr uint32_t kMovW4Nvmadru = 0x883964;  // MOV W4, NVMADRU
constexpr uint32_t kMovW1Nvmkey = 0x883971;   // MOV W1, NVMKEY

void Nops(int n) {
    for (int i = 0; i < n; ++i) IcspSix(kNop);
}

}  // namespace

void ResetR3() {
    Nops(3);
    IcspSix(kGoto200);
    Nops(3);
}

void Unlock() {
    IcspSix(MovLit(0x55, 1));
    IcspSix(kMovW1Nvmkey);
    IcspSix(MovLit(0xAA, 1));
    IcspSix(kMovW1Nvmkey);
}

void PollNvmcon(PollForm form, const char* text) {
    PollWr(kPollFailRead, text, [form] {
        if (form.delayMs > 0) DelayMs(form.delayMs);
        if (form.padded) IcspSix(kNop);
        IcspSix(kMovNvmconW0);
        if (form.padded) IcspSix(kNop);
        IcspSix(kMovW0Visi);
        IcspSix(kNop);
        const uint16_t nvmcon = IcspRegout();
        if (form.padded && (nvmcon & 0x8000)) ResetR3();
        return nvmcon;
    });
}

void WritePairStream(const Pair& pair, uint32_t address, bool padded) {
    IcspSix(MovLit(pair.low0, 0));
    IcspSix(MovLit(static_cast<uint32_t>(pair.upper1) << 8 | pair.upper0, 1));
    IcspSix(MovLit(pair.low1, 2));
    IcspSix(kClrW6);
    IcspSix(kClrW7);
    for (uint32_t word :
         {kTblwtlW6IncToW7, kTblwthbW6IncToW7Inc, kTblwthbW6IncToPreW7, kTblwtlW6IncToW7Inc}) {
        IcspSix(word);
        Nops(2);
    }
    IcspSix(MovLit(address, 3));
    IcspSix(MovLit(address >> 16, 4));
    IcspSix(kMovW3Nvmadr);
    IcspSix(kMovW4Nvmadru);
    IcspSix(MovLit(kNvmPair, 10));
    if (padded) Nops(1);
    IcspSix(kMovW10Nvmcon);
    if (padded) Nops(2);
    Unlock();
    IcspSix(kBsetWr);
    if (padded) Nops(5);
}

uint16_t ReadIdWord() {
    ResetR3();
    return TableWordToVisi(0xFF, 0x0000, kMovW0Tblpag54, kVisi, 5);
}

}  // namespace keyed

using namespace keyed;

void Erase() {
    IcspOpen();
    ResetR3();
    IcspSix(MovLit(kNvmErase, 10));
    IcspSix(keyed::kMovW10Nvmcon);
    IcspSix(kNop);
    IcspSix(kNop);
    Unlock();
    IcspSix(keyed::kBsetWr);
    for (int i = 0; i < 3; ++i) IcspSix(kNop);
    DelayMs(kEraseWaitMs);
    PollNvmcon({.delayMs = 0, .padded = false}, "Erase Error.");
    TargetPowerOff();
}
