// HostKit: the exported C interface of the PC-side data-file library.
// Loaders and writers for buffer files, checksums, buffer-file creation and serial numbers.
// Every call is caller-cleans-up; 64-bit values travel as two 32-bit halves, low half first.
#ifndef HOSTKIT_HOSTKIT_H
#define HOSTKIT_HOSTKIT_H

#include <stdint.h>

#ifdef _WIN32
#define HK_CALL __cdecl
#ifdef HOSTKIT_BUILDING
#define HK_API __declspec(dllexport)
#else
#define HK_API __declspec(dllimport)
#endif
typedef wchar_t hk_wchar;
#else
#define HK_CALL
#define HK_API __attribute__((visibility("default")))
#ifdef __cplusplus
typedef char16_t hk_wchar;
#else
typedef uint_least16_t hk_wchar;
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes of LoadFile. */
enum {
    HK_LOAD_OK = 0,
    HK_LOAD_CANNOT_OPEN = 1,
    HK_LOAD_CHECKSUM = 2,
    HK_LOAD_BAD_RECORD = 3,
    HK_LOAD_NOT_POF = 4,
    HK_LOAD_DEVICE_MISMATCH = 6,
    HK_LOAD_UNKNOWN_FORMAT = 7
};

/* Progress message posted to the caller's window: wParam is the percent, lParam 0. */
#define HK_PROGRESS_MESSAGE 0x402

/* Fills a buffer file from a data file. format: 0 binary, 1 Intel HEX, 2 S-record, 3 JEDEC,
   4 POF, 5 TI-TXT. A non-empty converter names a plug-in whose "ConvertTo" turns the source
   into a temporary file that the binary and text loaders read instead:
   int __cdecl ConvertTo(const wchar_t* source, const wchar_t* output), 0 on success. */
HK_API int HK_CALL LoadFile(const hk_wchar* converter, const hk_wchar* source,
                            const hk_wchar* destination, int32_t format, int32_t lane,
                            uint32_t dest_offset_lo, uint32_t dest_offset_hi,
                            uint32_t source_start_lo, uint32_t source_start_hi, uint32_t ignored,
                            uint32_t checksum_flag, void* device_record, void* window);

/* Writes a buffer file out: format 0 binary, 1 Intel HEX, 2 S-record, 3 JEDEC. */
HK_API int HK_CALL SaveFile(uint32_t ignored, const hk_wchar* buffers, const hk_wchar* output,
                            int32_t format, uint32_t start_lo, uint32_t start_hi,
                            uint32_t length_lo, uint32_t length_hi, void* device_record,
                            void* window);

/* Sums units start..end (inclusive) of a buffer file, or asks a checksum plug-in. */
HK_API uint64_t HK_CALL Checksum(const char* plugin, const hk_wchar* buffer, uint32_t mode,
                                 uint32_t start_lo, uint32_t start_hi, uint32_t end_lo,
                                 uint32_t end_hi, uint32_t value1, uint32_t value2,
                                 uint32_t value3);

/* Stores the word sum of a project file in word 7 of its header. */
HK_API int HK_CALL CalCulateProjectChecksum(const hk_wchar* project);

/* Creates a buffer file of count units (unit 0 bytes, 1 half-words, 3 words) filled with fill. */
HK_API int HK_CALL CreateTmpFile(const char* path, uint32_t count_lo, uint32_t count_hi,
                                 uint32_t fill, uint32_t ignored, uint32_t unit, void* window);

/* Serial-number plug-in calls; kind 1 or 2 selects the plug-in's calling shape. */
HK_API int HK_CALL SNInit(int32_t kind, const hk_wchar* plugin, uint32_t a1, uint32_t a2,
                          uint32_t a3, uint32_t a4, uint32_t a5);
HK_API int HK_CALL SNInc(int32_t kind, const hk_wchar* plugin, uint32_t a1, uint32_t a2,
                         uint32_t a3, uint32_t a4);
HK_API int HK_CALL BeginProgrammingSN(int32_t kind, const hk_wchar* plugin, uint32_t a1,
                                      uint32_t a2, uint32_t a3, uint32_t a4);
HK_API int HK_CALL FailedProgrammingSN(int32_t kind, const hk_wchar* plugin, uint32_t a1,
                                       uint32_t a2, uint32_t a3, uint32_t a4);
HK_API int HK_CALL SNPrompt(int32_t kind, const hk_wchar* plugin, uint32_t a1, uint32_t a2,
                            uint32_t a3, uint32_t a4, uint32_t a5, uint32_t a6);

/* Applies a serial-number list file to the buffer files "%dTMP%d" or to a project file. */
HK_API int HK_CALL SNToBuffer(const hk_wchar* list, int32_t index, const char* project);

#ifndef _WIN32
/* Linux build only: progress messages go to this sink instead of a window queue. */
typedef void (*HkProgressSink)(void* window, uint32_t message, uintptr_t wparam, intptr_t lparam);
HK_API void HK_CALL HostKitSetProgressSink(HkProgressSink sink);
#endif

#ifdef __cplusplus
}
#endif

#endif
