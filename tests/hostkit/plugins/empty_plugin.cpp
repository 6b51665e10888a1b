// Test plug-in without any of the entries HostKit looks for.
#include "wide_path.h"

PLUGIN_EXPORT int PLUGIN_CALL Unrelated() {
    return 7;
}
