// The one writer of the settings file "/tmp/isp/sys/syssetting" (the framework reads it at
// bring-up and keeps it in Setting).
#pragma once

// Writes the in-memory SysSetting back as 76 bytes at offset 0 and syncs; 0. A file that
// cannot be opened gets its console line and nothing is written.
int SaveSysSetting();
