// Real board: a window is the physical registers mapped through "/dev/mem".
#include <sys/mman.h>

#include "platform.h"

namespace plat {

RegWindow MapWindow(int memFd, uint32_t phys, uint32_t size) {
    void* p =
        mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, memFd, static_cast<off_t>(phys));
    if (p == MAP_FAILED) return {};
    return RegWindow(static_cast<uint8_t*>(p), -1, phys, size);
}

}  // namespace plat
