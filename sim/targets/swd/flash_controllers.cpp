// The flash controllers by kind: each row gives its store size and makes it on its store.
#include <stdexcept>

#include "direct_flash.h"
#include "flash_controller.h"
#include "halfword_flash.h"
#include "iap_flash.h"
#include "keyed_flash.h"
#include "pecr_flash.h"
#include "sector_flash.h"
#include "srom_flash.h"

namespace sim::swd {

namespace {

struct ControllerKind {
    FlashKind kind;
    size_t (*storeBytes)(const FlashSpec&);
    std::unique_ptr<FlashController> (*make)(const FlashSpec&, std::span<uint8_t>);
    std::span<const FlashFlagName> errorFlags;
};

template <typename Controller>
constexpr ControllerKind Kind(FlashKind kind) {
    return {
        kind, &Controller::StoreBytes,
        [](const FlashSpec& flash, std::span<uint8_t> store) -> std::unique_ptr<FlashController> {
            return std::make_unique<Controller>(flash, store);
        },
        Controller::kErrorFlags};
}

constexpr ControllerKind kControllers[] = {
    Kind<SectorFlashController>(FlashKind::kSectorFlash),
    Kind<HalfWordFlashController>(FlashKind::kHalfWord),
    Kind<PecrFlashController>(FlashKind::kPecr),
    Kind<KeyedFlashController>(FlashKind::kKeyedCommand),
    Kind<DirectFlashController>(FlashKind::kDirectWrite),
    Kind<IapFlashController>(FlashKind::kIap),
    Kind<SromFlashController>(FlashKind::kSrom),
};

const ControllerKind& Find(FlashKind kind) {
    for (const ControllerKind& c : kControllers)
        if (c.kind == kind) return c;
    throw std::invalid_argument("cortexm-swd: no flash controller of this kind");
}

}  // namespace

std::optional<uint32_t> FlashSizeWord(const FlashSpec& flash, uint32_t addr) {
    if (!flash.sizeField || (addr & ~3u) != (flash.sizeField & ~3u)) return std::nullopt;
    const uint32_t shift = 8 * (flash.sizeField & 2);
    return ~(0xFFFFu << shift) | (flash.flashBytes >> 10) << shift;
}

std::optional<uint32_t> FlashErrorFlag(const FlashSpec& flash, std::string_view name) {
    for (const FlashFlagName& f : Find(flash.kind).errorFlags)
        if (f.name == name) return f.bit;
    return std::nullopt;
}

size_t FlashStoreBytes(const FlashSpec& flash) {
    return Find(flash.kind).storeBytes(flash);
}

std::unique_ptr<FlashController> MakeFlashController(const FlashSpec& flash,
                                                     std::span<uint8_t> store) {
    return Find(flash.kind).make(flash, store);
}

}  // namespace sim::swd
