// SNToBuffer with a serial-number list file made of the input, applied once to the buffer files
// "0TMP0" to "0TMP5" and once to a project file. Whatever the list holds, the call answers 0 or
// 1, no file changes its size, and a patch of the project stays inside the project's buffers
// (its head blocks and program are left as they were).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "hostkit/hostkit.h"
#include "prjbuild.h"
#include "scratch.h"

namespace {

constexpr size_t kBufferSize = 512;

prjbuild::Bytes Project() {
    prjbuild::Project project;
    prjbuild::ParamFields fields;
    fields.deviceName = "DEV";
    fields.description = "fuzz";
    project.param = prjbuild::MakeParam(fields);
    project.algo = prjbuild::Pattern(64, 1);
    project.buffers = {prjbuild::Pattern(96, 2), prjbuild::Pattern(32, 3)};
    return prjbuild::Build(project);
}

off_t SizeOf(const std::string& path) {
    return std::filesystem::exists(path) ? off_t(std::filesystem::file_size(path)) : -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)fuzz::Scratch();  // the buffer files are named in the working directory
    static const prjbuild::Bytes project = Project();
    static const size_t first_buffer = size_t(prjbuild::InfoOf(project).BufOffset[0]);

    fuzz::WriteFile("sn.lst", data, size);
    for (int b = 0; b < 6; ++b) fuzz::FillFile("0TMP" + std::to_string(b), kBufferSize, 0xFF);
    fuzz::WriteFile("p.prj", project.data(), project.size());
    const std::u16string list = fuzz::Wide(fuzz::Scratch() / "sn.lst");

    const int to_buffers = SNToBuffer(list.c_str(), 0, nullptr);
    const int to_project = SNToBuffer(list.c_str(), 0, "p.prj");
    if ((to_buffers != 0 && to_buffers != 1) || (to_project != 0 && to_project != 1)) std::abort();
    for (int b = 0; b < 6; ++b)
        if (SizeOf("0TMP" + std::to_string(b)) != off_t(kBufferSize)) std::abort();
    const prjbuild::Bytes after = prjbuild::ReadFile("p.prj");
    if (after.size() != project.size() ||
        !std::equal(after.begin(), after.begin() + first_buffer, project.begin()))
        std::abort();
    return 0;
}
