#include "pcpeer.h"

#include <cstring>

#include "board_state.h"
#include "front_panel.h"
#include "usb_link.h"

namespace pcpeer {

std::string MessageRecord::TextString() const {
    return std::string(Text, strnlen(Text, sizeof Text));
}

Peer::Peer(std::string root) : root_(std::move(root)) {}

bool Peer::SendCommand(int32_t id, int32_t p1, int32_t p2, std::string_view text, int timeoutMs) {
    CommandRecord rec{};
    rec.Id = id;
    rec.P1 = p1;
    rec.P2 = p2;
    memcpy(rec.Text, text.data(), std::min(text.size(), sizeof rec.Text));
    return sim::AttachUsb(root_).toBoardCmd->PutRecord(&rec, sizeof rec, timeoutMs);
}

std::optional<MessageRecord> Peer::ReceiveRecord(int timeoutMs) {
    MessageRecord rec{};
    if (!sim::AttachUsb(root_).toPcMsg->TakeRecord(&rec, sizeof rec, timeoutMs)) return {};
    return rec;
}

size_t Peer::SendData(std::span<const uint8_t> data, int timeoutMs) {
    return sim::AttachUsb(root_).toBoardDat->Write(data.data(), data.size(), timeoutMs);
}

size_t Peer::ReceiveData(std::span<uint8_t> data, int timeoutMs) {
    return sim::AttachUsb(root_).toPcDat->Read(data.data(), data.size(), timeoutMs);
}

size_t Peer::PendingData() const {
    return sim::AttachUsb(root_).toPcDat->Available();
}

void Peer::SetPresent(bool present) {
    sim::AttachUsb(root_).SetPcPresent(present);
}

bool Peer::PressKey(int code) {
    return sim::KeyQueue(sim::StateAt(root_).key, code);
}

size_t Peer::KeysWaiting() const {
    return sim::KeysQueued(sim::StateAt(root_).key);
}

void Peer::HoldKey(int code, int holdMs) {
    sim::KeyHold(sim::StateAt(root_).key, code, holdMs);
}

std::array<std::string, 4> Peer::LcdLines() const {
    return sim::LcdLines(sim::StateAt(root_).lcd);
}

std::string Peer::LcdText() const {
    auto lines = LcdLines();
    return lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\n" + lines[3];
}

std::array<int, 3> Peer::Leds() const {
    uint32_t dat = sim::StateAt(root_).gpio[0x74 / 4];
    return {static_cast<int>(dat >> 8 & 1), static_cast<int>(dat >> 9 & 1),
            static_cast<int>(dat >> 10 & 1)};
}

SupplyView Peer::Supply(int channel) const {
    if (channel < 0 || channel >= 4) return {};
    const sim::SupplySlot& s = sim::StateAt(root_).supply[channel];
    return {s.on != 0, s.code, s.volts};
}

}  // namespace pcpeer
