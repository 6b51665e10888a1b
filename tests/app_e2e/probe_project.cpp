/*
 * Assembles the project in memory only; turning it into file bytes is left to prjbuild::Build.
 */
#include "probe_project.h"

#include <cstring>

namespace e2e {

prjbuild::Project ProbeProject(const Bytes& par, const Bytes& buffer) {
    prjbuild::Project project;
    std::memcpy(&project.param, par.data(), par.size());
    project.algo = ProbeProgram();
    project.buffers.push_back(buffer);
    return project;
}

}  // namespace e2e
