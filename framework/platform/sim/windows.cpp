// Register windows on the simulated board: the data buffer and unmodelled windows are plain
// shared memory; the others dispatch to their model, one instance per window and process.
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "board_state.h"
#include "framework/regs.h"
#include "platform.h"
#include "registry.h"
#include "sandbox.h"
#include "sim.h"
#include "sim_backend.h"

namespace plat {
namespace {

struct Windows {
    std::mutex lock;
    std::vector<sim::WindowModel*> models;  // by model id; never shrinks
    std::map<uint32_t, int> idByBase;
    std::vector<std::unique_ptr<sim::WindowModel>> owned;
};

Windows& TheWindows() {
    static Windows* w = new Windows;  // models stay valid through exit handlers
    return *w;
}

// Read on the hot path without the lock: the table is reserved once and only appended to.
sim::WindowModel** modelTable = nullptr;

uint8_t* PlainMemory(uint32_t phys, uint32_t size) {
    sim::BoardState& s = sim::State();
    if (phys == regs::PHYS_INTCTL && size <= sizeof s.intctl)
        return reinterpret_cast<uint8_t*>(s.intctl);
    if (phys == regs::PHYS_MEMCTL && size <= sizeof s.memctl)
        return reinterpret_cast<uint8_t*>(s.memctl);
    char name[32];
    snprintf(name, sizeof name, "window-%08x", phys);
    return sim::MapShared(name, size).data();
}

}  // namespace

RegWindow MapWindow(int memFd, uint32_t phys, uint32_t size) {
    if (!simbackend::IsMemFd(memFd) || size == 0) return {};
    if (phys == regs::PHYS_DATABUF) {
        if (size > regs::DATABUF_SIZE) return {};
        return RegWindow(sim::MapShared("databuf", regs::DATABUF_SIZE).data(), -1, phys, size);
    }
    Windows& w = TheWindows();
    std::lock_guard guard(w.lock);
    if (auto it = w.idByBase.find(phys); it != w.idByBase.end())
        return RegWindow(nullptr, it->second, phys, size);
    const sim::WindowFactory* factory = sim::FindWindow(phys);
    if (!factory) return RegWindow(PlainMemory(phys, size), -1, phys, size);
    if (w.models.empty()) w.models.reserve(256);
    if (w.models.size() == w.models.capacity()) return {};
    w.owned.push_back((*factory)());
    w.models.push_back(w.owned.back().get());
    modelTable = w.models.data();
    int id = static_cast<int>(w.models.size()) - 1;
    w.idByBase[phys] = id;
    return RegWindow(nullptr, id, phys, size);
}

namespace simwin {
uint32_t ModelRead(int model, uint32_t off, int width) {
    return modelTable[model]->Read(off, width);
}
void ModelWrite(int model, uint32_t off, uint32_t v, int width) {
    modelTable[model]->Write(off, v, width);
}
}  // namespace simwin

}  // namespace plat
