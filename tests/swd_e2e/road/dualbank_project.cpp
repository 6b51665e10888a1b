#include "dualbank_project.h"

#include <vector>

#include "fpga_image.h"

prjbuild::Project DualBankProject(const std::string& programPath, const DualBankJob& job) {
    prjbuild::Project project;
    project.param = prjbuild::MakeParam(
        {.deviceName = job.deviceName,
         .description = job.description,
         .opNames = "ReadId,Program,Read,Verify,BlankCk,Erase,Option_Byte,OTP_Prog,OTP_Read,"
                    "OTP_Veri,OTP_Blank,OTP_Lock",
         .autoSeq = "16524",
         .fpgaInRemote = 1});
    ParamBlock& p = project.param;
    p.AreaStart[0] = 0;
    p.AreaEnd[0] = static_cast<int64_t>(job.imageBytes) - 1;
    p.AreaLength[0] = static_cast<int64_t>(job.imageBytes);
    p.AreaEnd[1] = 511;
    p.AreaLength[1] = 512;
    p.Vcc2Level = 33;
    p.IdMaker = 0xBA;  // designer and part fields of the debug port's IDCODE
    p.IdDevice = 0x477;
    project.algo = prjbuild::ReadFile(programPath);
    const std::vector<uint8_t> fpga = sim::MakeFpgaImage("SWD");
    project.fpga[0] = prjbuild::Bytes(fpga.begin(), fpga.end());
    project.buffers.push_back(prjbuild::Pattern(job.imageBytes, job.imageSeed));
    project.buffers.push_back(prjbuild::Pattern(512, job.otpSeed));
    return project;
}
