// The two devices and the operation table: the eight operations of Device1, then Device2's.
#include "dual.h"
#include "framework/driver.h"

namespace {

constexpr NorDevice kDevice1{1,
                             0,
                             "Program Device1",
                             "Read Device1",
                             "Verify Device1",
                             "BlankCheck Device1",
                             "Erase Device1",
                             "OK,Read DEVICE1'S Id "};
constexpr NorDevice kDevice2{2,
                             1,
                             "Program Device2",
                             "Read Device2",
                             "Verify Device2",
                             "BlankCheck Device2",
                             "Erase Device2",
                             "OK,Read DEVICE2'S Id "};

template <void (*Handler)(const NorDevice&), const NorDevice& D>
void On() {
    Handler(D);
}

}  // namespace

OpEntry OpTable[] = {
    {"AUTO", nullptr},
    {"ReadId1", On<ReadIdOf, kDevice1>},
    {"Program1", On<ProgramOf, kDevice1>},
    {"Read1", On<ReadOf, kDevice1>},
    {"Verify1", On<VerifyOf, kDevice1>},
    {"BlankCheck1", On<BlankCheckOf, kDevice1>},
    {"Erase1", On<EraseOf, kDevice1>},
    {"Protect1", On<ProtectOf, kDevice1>},
    {"Unprotect1", On<UnprotectOf, kDevice1>},
    {"ReadId2", On<ReadIdOf, kDevice2>},
    {"Program2", On<ProgramOf, kDevice2>},
    {"Read2", On<ReadOf, kDevice2>},
    {"Verify2", On<VerifyOf, kDevice2>},
    {"BlankCheck2", On<BlankCheckOf, kDevice2>},
    {"Erase2", On<EraseOf, kDevice2>},
    {"Protect2", On<ProtectOf, kDevice2>},
    {"Unprotect2", On<UnprotectOf, kDevice2>},
    {"$", nullptr},
};
