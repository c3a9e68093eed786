#pragma once

// mozjpeg's header needs size_t and FILE declared before it.
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <string>

#include <jpeglib.h>

// Debian's libjpeg (version 80) must never be the one included.
static_assert(JPEG_LIB_VERSION == 62, "mozjpeg's jpeglib.h is not first on the include path");

namespace imgbind::codec::jpeg {

// Error manager shared by every mozjpeg object of the module. `error_exit` formats the
// message and jumps back to the run_jpeg_step that is active; `emit_message` drops
// warnings and traces, so the library never writes to standard error.
struct JpegErrorManager {
  jpeg_error_mgr pub;  // first member: the library hands back a pointer to it
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  // What the scan limit below has counted so far.
  struct ScanCount {
    jpeg_progress_mgr pub;  // first member, as above
    int scans;
    uint64_t blocks;
  } scan_count;
};

// A file may repeat a scan as often as it likes, each one a pass over the blocks of its
// components even when it holds no data, so a few bytes of scan header cost milliseconds.
// Real encoders write about 10 scans, elaborate scripts a few hundred. The largest image
// within the decoding limit has about 3 million blocks, so 2^26 blocks over all scans
// still allow it some twenty full passes; empty scans of that many blocks take half a
// second with Huffman coding and about three with arithmetic coding.
inline constexpr int kMaxJpegScans = 500;
inline constexpr uint64_t kMaxJpegScanBlocks = uint64_t{1} << 26;

// Resets `manager` and installs the two hooks; point each codec object's `err` at
// `&manager.pub` before creating it.
void init_jpeg_error_manager(JpegErrorManager& manager);

// Makes a created decompressor (`err` pointing into a JpegErrorManager) fail with "too many
// progressive scans" once the file starts a scan past the kMaxJpegScans-th, or one that
// takes the blocks of all its scans past kMaxJpegScanBlocks.
// Creating the object clears the setting, so call it after jpeg_create_decompress.
void limit_jpeg_scans(jpeg_decompress_struct& cinfo);

// The `error_exit` hook: never returns to the library.
[[noreturn]] void raise_jpeg_error(j_common_ptr cinfo);
// The `emit_message` hook: does nothing.
void ignore_jpeg_message(j_common_ptr cinfo, int msg_level);

// Runs `step(context)` with `error_exit` armed to come back here. Returns false when the
// library raised an error inside it; the text is then jpeg_error_text(manager).
// longjmp skips destructors, so `step` must be C-style: no object with a destructor may
// be alive in it, and it must not read locals of its caller that it changed.
bool run_jpeg_step(JpegErrorManager& manager, void (*step)(void* context), void* context);

// The message of the last raised error, at most 80 bytes long.
std::string jpeg_error_text(const JpegErrorManager& manager);

}  // namespace imgbind::codec::jpeg
