// JEDEC loader: fuse buffer (one fuse per byte), test-vector buffer and E/U buffer.
#pragma once

#include "hostkit/hostkit.h"
#include "win32/platform.h"

namespace hk {

// destinations: "fuse;vectors;eu", the last two optional. Result 0 read, 1 the source or the
// fuse buffer cannot be opened, 3 a field that does not fit its buffer or cannot be read (the
// other fields are loaded all the same).
int LoadJedecFile(const sys::Path& source, const hk_wchar* destinations);

}  // namespace hk
