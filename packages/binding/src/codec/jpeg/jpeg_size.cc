/*
 * Finds a JPEG's width and height by having the library parse the header, without decoding pixels.
 * The library calls that may jump out run in one guarded step, while the object with a destructor
 * stays in the caller's frame.
 */
#include "codec/jpeg/jpeg_size.h"

#include "codec/jpeg/jpeg_error.h"

namespace imgbind::codec::jpeg {

namespace {

struct SizeJob {
  jpeg_decompress_struct* cinfo;
  const uint8_t* data;
  unsigned long size;
};

void read_header_step(void* context) {
  auto& job = *static_cast<SizeJob*>(context);
  jpeg_create_decompress(job.cinfo);
  jpeg_mem_src(job.cinfo, job.data, job.size);
  jpeg_read_header(job.cinfo, TRUE);
}

struct DecompressorGuard {
  jpeg_decompress_struct* cinfo;
  ~DecompressorGuard() { jpeg_destroy_decompress(cinfo); }
};

}  // namespace

std::optional<JpegSize> read_jpeg_size(std::span<const uint8_t> bytes) {
  // unsigned long has 32 bits on some platforms, so a longer input would be truncated in the cast
  // below.
  if (bytes.empty() || bytes.size() > static_cast<size_t>(static_cast<unsigned long>(-1))) {
    return std::nullopt;
  }
  JpegErrorManager err;
  init_jpeg_error_manager(err);
  jpeg_decompress_struct cinfo{};
  cinfo.err = &err.pub;
  DecompressorGuard guard{&cinfo};
  SizeJob job{&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size())};
  if (!run_jpeg_step(err, read_header_step, &job)) return std::nullopt;
  return JpegSize{cinfo.image_width, cinfo.image_height};
}

}  // namespace imgbind::codec::jpeg
