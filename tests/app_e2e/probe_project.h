// A project file's contents for the probe program, as the tests store them on the card.
#pragma once

#include "board_fixture.h"
#include "prjbuild.h"

namespace e2e {

// The raw parameter block par (ParamBytes), the probe program and one buffer.
prjbuild::Project ProbeProject(const Bytes& par, const Bytes& buffer);

}  // namespace e2e
