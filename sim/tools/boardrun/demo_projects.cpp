#include "demo_projects.h"

#include <filesystem>

#include "fpga_image.h"
#include "spinor/presets.h"
#include "swd/chip_presets.h"

namespace boardrun {
namespace {

constexpr size_t kImageBytes = 0x10000;

std::vector<std::string> SpiNorPresets() {
    std::vector<std::string> names;
    for (const spinor::Preset& p : spinor::kPresets) names.emplace_back(p.name);
    return names;
}

std::vector<std::string> CortexMPresets() {
    std::vector<std::string> names;
    for (const sim::swd::ChipPreset& p : sim::swd::kChipPresets) names.emplace_back(p.name);
    return names;
}

bool Built(const char* path, std::string& why) {
    if (path[0] != 0 && std::filesystem::exists(path)) return true;
    why = std::string("its program is not built") + (path[0] ? std::string(": ") + path : "");
    return false;
}

void MainArea(ParamBlock& p, size_t bytes) {
    p.AreaStart[0] = 0;
    p.AreaLength[0] = int64_t(bytes);
    p.AreaEnd[0] = int64_t(bytes) - 1;
}

std::optional<prjbuild::Project> SpiNorDemo(const std::string& presetName, std::string& why) {
    if (!Built(NOR_PROGRAM, why)) return std::nullopt;
    const spinor::Preset* preset = spinor::FindPreset(presetName);
    prjbuild::Project project;
    project.param = prjbuild::MakeParam(
        {.deviceName = "NOR",
         .description = presetName,
         .opNames = "ReadId,Program,Read,Verify,BlankCheck,Erase,Protect,Unprotect",
         .autoSeq = "16524",
         .vccLevel = 33,
         .vppLevel = 33});
    MainArea(project.param, kImageBytes);
    project.param.IdMaker = preset->jedec[0];
    project.param.IdDevice = preset->jedec[1];
    project.algo = prjbuild::ReadFile(NOR_PROGRAM);
    project.buffers.push_back(prjbuild::Pattern(kImageBytes, 1));
    return project;
}

std::optional<prjbuild::Project> CortexMDemo(const std::string& presetName, std::string& why) {
    const std::optional<sim::swd::ChipPreset> preset = sim::swd::FindPreset(presetName);
    const char* program = preset->flash.dualBank ? DUALBANK_PROGRAM : SINGLEBANK_PROGRAM;
    if (!Built(program, why)) return std::nullopt;
    prjbuild::Project project;
    project.param = prjbuild::MakeParam(
        {.deviceName = "CORTEXM",
         .description = presetName,
         .opNames = "ReadId,Program,Read,Verify,BlankCk,Erase,Option_Byte,OTP_Prog,OTP_Read,"
                    "OTP_Veri,OTP_Blank,OTP_Lock",
         .autoSeq = "16524",
         .fpgaInRemote = 1});
    ParamBlock& p = project.param;
    MainArea(p, kImageBytes);
    p.AreaEnd[1] = 511;
    p.AreaLength[1] = 512;
    p.Vcc2Level = 33;
    // The maker and part fields of the debug port's IDCODE.
    p.IdMaker = int32_t(preset->dpidr >> 20 & 0xFF);
    p.IdDevice = int32_t(preset->dpidr & 0xFFF);
    project.algo = prjbuild::ReadFile(program);
    const std::vector<uint8_t> fpga = sim::MakeFpgaImage("SWD");
    project.fpga[0] = prjbuild::Bytes(fpga.begin(), fpga.end());
    project.buffers.push_back(prjbuild::Pattern(kImageBytes, 1));
    project.buffers.push_back(prjbuild::Pattern(512, 2));
    return project;
}

}  // namespace

const std::vector<Model>& Models() {
    static const std::vector<Model> models = {
        {"spinor", SpiNorPresets(), "hybrid32m_bottom", "spinor"},
        {"cortexm-swd", CortexMPresets(), std::string(sim::swd::kDefaultPreset), "cortexm-swd"},
        {"none", {}, "", ""},
    };
    return models;
}

const Model* FindModel(const std::string& name) {
    for (const Model& m : Models())
        if (m.name == name) return &m;
    return nullptr;
}

std::optional<prjbuild::Project> DemoProject(const Model& model, const std::string& preset,
                                             std::string& why) {
    if (model.name == "spinor") return SpiNorDemo(preset, why);
    if (model.name == "cortexm-swd") return CortexMDemo(preset, why);
    why = "there is no chip in the socket";
    return std::nullopt;
}

}  // namespace boardrun
