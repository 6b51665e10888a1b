// prjbuild: writes a project file for the board, as the PC software does.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "prjbuild.h"

namespace {

const char kUsage[] =
    "usage: prjbuild -o OUT.prj [options]\n"
    "  parameter block: --par FILE (756 bytes) or --device NAME --desc TEXT --ops A,B,C\n"
    "                   --autoseq 12 --alg-kind N --fpga-in-remote N --vcc N --vpp N\n"
    "  sections:        --algo FILE --fpga0 FILE --fpga1 FILE --fpga-count N --sn FILE\n"
    "  buffers (1-6):   --buf FILE | --buf-pattern SIZE[:SEED] | --buf-fill SIZE:BYTE\n"
    "  settings:        --count-left N --key TEXT --cs N\n"
    "  other:           --write-par OUT (the parameter block alone)\n"
    "       prjbuild --seal FILE   (rewrite header word 7)\n"
    "       prjbuild --sum FILE    (print header word 7 and the computed sum)\n";

long Number(const char* text) {
    return std::strtol(text, nullptr, 0);
}

std::pair<size_t, long> SizeAnd(const char* text, long fallback) {
    char* end = nullptr;
    size_t size = std::strtoull(text, &end, 0);
    long second = fallback;
    if (end && *end == ':') second = std::strtol(end + 1, nullptr, 0);
    return {size, second};
}

int Run(int argc, char** argv) {
    prjbuild::Project project;
    prjbuild::ParamFields fields;
    bool rawPar = false;
    std::string out, parOut;
    for (int i = 1; i < argc; ++i) {
        const std::string opt = argv[i];
        if (opt == "-h" || opt == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "prjbuild: %s needs a value\n%s", opt.c_str(), kUsage);
            return 2;
        }
        const char* v = argv[++i];
        if (opt == "--seal" || opt == "--sum") {
            prjbuild::Bytes file = prjbuild::ReadFile(v);
            if (opt == "--seal") {
                prjbuild::Seal(file);
                prjbuild::WriteFile(v, file);
                return 0;
            }
            uint32_t word7 = 0;
            if (file.size() >= kPrjSumOffset + 4)
                std::memcpy(&word7, file.data() + kPrjSumOffset, 4);
            std::printf("word7 0x%X sum 0x%X\n", word7, prjbuild::FileWordSum(file));
            return word7 == prjbuild::FileWordSum(file) ? 0 : 1;
        }
        if (opt == "-o")
            out = v;
        else if (opt == "--write-par")
            parOut = v;
        else if (opt == "--par") {
            prjbuild::Bytes par = prjbuild::ReadFile(v);
            if (par.size() != sizeof(ParamBlock)) {
                std::fprintf(stderr, "prjbuild: %s is not %zu bytes\n", v, sizeof(ParamBlock));
                return 2;
            }
            std::memcpy(&project.param, par.data(), par.size());
            rawPar = true;
        } else if (opt == "--device")
            fields.deviceName = v;
        else if (opt == "--desc")
            fields.description = v;
        else if (opt == "--ops")
            fields.opNames = v;
        else if (opt == "--autoseq")
            fields.autoSeq = v;
        else if (opt == "--alg-kind")
            fields.algKind = uint8_t(Number(v));
        else if (opt == "--fpga-in-remote")
            fields.fpgaInRemote = uint8_t(Number(v));
        else if (opt == "--vcc")
            fields.vccLevel = uint8_t(Number(v));
        else if (opt == "--vpp")
            fields.vppLevel = uint8_t(Number(v));
        else if (opt == "--algo")
            project.algo = prjbuild::ReadFile(v);
        else if (opt == "--fpga0")
            project.fpga[0] = prjbuild::ReadFile(v);
        else if (opt == "--fpga1")
            project.fpga[1] = prjbuild::ReadFile(v);
        else if (opt == "--fpga-count")
            project.fpgaCount = int(Number(v));
        else if (opt == "--sn")
            project.snRecord = prjbuild::ReadFile(v);
        else if (opt == "--buf")
            project.buffers.push_back(prjbuild::ReadFile(v));
        else if (opt == "--buf-pattern") {
            auto [size, seed] = SizeAnd(v, long(project.buffers.size()));
            project.buffers.push_back(prjbuild::Pattern(size, uint32_t(seed)));
        } else if (opt == "--buf-fill") {
            auto [size, byte] = SizeAnd(v, 0xFF);
            project.buffers.emplace_back(size, uint8_t(byte));
        } else if (opt == "--count-left")
            project.countLeft = int32_t(Number(v));
        else if (opt == "--key")
            project.prjKey = v;
        else if (opt == "--cs")
            project.cs = int32_t(Number(v));
        else {
            std::fprintf(stderr, "prjbuild: unknown option %s\n%s", opt.c_str(), kUsage);
            return 2;
        }
    }
    if (!rawPar) project.param = prjbuild::MakeParam(fields);
    if (!parOut.empty()) {
        prjbuild::WriteFile(
            parOut, {reinterpret_cast<const uint8_t*>(&project.param), sizeof project.param});
    }
    if (out.empty()) {
        if (!parOut.empty()) return 0;
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (project.buffers.empty()) project.buffers.emplace_back();
    prjbuild::WriteFile(out, prjbuild::Build(project));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "prjbuild: %s\n", e.what());
        return 1;
    }
}
