/*
 * Lets libtiff read from a byte span in memory. open_tiff passes the TiffSource as client handle
 * and as error-handler data, so reads and seeks move its position and errors land in its
 * last_error, which tiff_error turns into the reported failure. Since libtiff keeps that pointer,
 * the source must not move while the handle is open.
 */
#include "codec/tiff/tiff_source.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>

namespace imgbind::codec::tiff {

namespace {

TiffSource& source_of(thandle_t handle) { return *static_cast<TiffSource*>(handle); }

tmsize_t read_proc(thandle_t handle, void* buffer, tmsize_t size) {
  TiffSource& source = source_of(handle);
  const uint64_t length = source.bytes.size();
  // A seek may leave the position past the end; such a read returns nothing, and the subtraction
  // below cannot wrap.
  if (size <= 0 || source.position >= length) return 0;
  // At position 90 of 100 bytes, a request for 64 copies and reports 10.
  const uint64_t count = std::min<uint64_t>(static_cast<uint64_t>(size), length - source.position);
  std::memcpy(buffer, source.bytes.data() + source.position, count);
  source.position += count;
  return static_cast<tmsize_t>(count);
}

// Accepts no bytes, as the input is read-only.
tmsize_t write_proc(thandle_t, void*, tmsize_t) { return 0; }

toff_t seek_proc(thandle_t handle, toff_t offset, int whence) {
  TiffSource& source = source_of(handle);
  constexpr auto kFailed = static_cast<toff_t>(-1);
  if (whence == SEEK_SET) {
    // Keeps the position within the signed range, which the cast of base further down relies on.
    if (offset > static_cast<toff_t>(std::numeric_limits<int64_t>::max())) return kFailed;
    source.position = offset;
    return offset;
  }
  // Any whence other than SEEK_SET and SEEK_CUR is taken relative to the end.
  const uint64_t base = whence == SEEK_CUR ? source.position : source.bytes.size();
  const auto delta = static_cast<int64_t>(offset);  // relative seeks may go backwards
  int64_t target = 0;
  // The unsigned offset 2^64 - 20 becomes a delta of -20, so from position 100 the target is 80. A
  // failed seek leaves the position unchanged.
  if (__builtin_add_overflow(static_cast<int64_t>(base), delta, &target) || target < 0) {
    return kFailed;
  }
  source.position = static_cast<uint64_t>(target);
  return source.position;
}

// The bytes belong to the caller, so closing releases nothing.
int close_proc(thandle_t) { return 0; }

toff_t size_proc(thandle_t handle) { return source_of(handle).bytes.size(); }

// No mapping: libtiff then reads through read_proc, and never sees the input writable.
int map_proc(thandle_t, void**, toff_t*) { return 0; }
void unmap_proc(thandle_t, void*, toff_t) {}

int keep_error(TIFF*, void* user_data, const char* module, const char* format, va_list args) {
  // Longer messages are cut to 511 characters. Each error replaces the one before it.
  char text[512];
  std::vsnprintf(text, sizeof(text), format, args);
  // An exception must not unwind through libtiff's C frames.
  try {
    std::string& last = static_cast<TiffSource*>(user_data)->last_error;
    last = module != nullptr && *module != '\0' ? std::string(module) + ": " + text : text;
  } catch (...) {
    // Out of memory while keeping the text: the caller reports its fallback.
  }
  return 1;  // handled: the process-wide handlers are not called
}

int drop_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Backstop for messages raised where no per-handle handler is known.
void silence_global_handlers() {
  // The static initialiser runs once per process, even with concurrent callers.
  static const bool silenced = [] {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    TIFFSetErrorHandlerExt(nullptr);
    TIFFSetWarningHandlerExt(nullptr);
    return true;
  }();
  (void)silenced;
}

struct OptionsDeleter {
  void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

}  // namespace

CodecResult<TiffPtr> open_tiff(TiffSource& source, uint64_t max_single_alloc) {
  silence_global_handlers();
  // Needed only during the open call; the deleter frees it on every return path.
  std::unique_ptr<TIFFOpenOptions, OptionsDeleter> options(TIFFOpenOptionsAlloc());
  if (!options) return fail(memory_limit_error());
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), keep_error, &source);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), drop_warning, &source);
  // 0 would mean "no limit".
  const uint64_t cap = std::clamp<uint64_t>(max_single_alloc, 1, INT64_MAX);
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(cap));
  // In the mode string, 'r' opens for reading and 'm' turns memory mapping off, in line with
  // map_proc.
  TIFF* tif = TIFFClientOpenExt("input", "rm", &source, read_proc, write_proc, seek_proc,
                                close_proc, size_proc, map_proc, unmap_proc, options.get());
  if (tif == nullptr) return fail(tiff_error(source, "not a readable TIFF file"));
  return TiffPtr(tif);
}

ImageError tiff_error(const TiffSource& source, std::string_view fallback) {
  return decoding_error(SourceFormat::Tiff,
                        source.last_error.empty() ? fallback : std::string_view(source.last_error));
}

}  // namespace imgbind::codec::tiff
