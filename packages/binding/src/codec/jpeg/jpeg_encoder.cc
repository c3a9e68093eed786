/*
 * Compresses an image with the JPEG library and appends the stream to the caller's vector.
 * encode_jpeg_image checks the sides and chooses the row format, compress_into sets up the error
 * manager and the destination callbacks, and compress_step makes the calls that may jump out.
 * While the library writes, the vector's size also covers free space; it becomes the true length
 * when term_destination cuts it.
 */
#include <vector>

#include "codec/byte_writer.h"
#include "codec/encoders.h"
#include "codec/jpeg/jpeg_error.h"
#include "codec/rgb8_rows.h"
#include "common/spare_capacity.h"

#include <jerror.h>  // after jpeglib.h, which jpeg_error.h brings in

namespace imgbind::codec {

namespace {

constexpr uint32_t kMaxSide = 65535;
constexpr size_t kMinChunk = 64 * 1024;
constexpr size_t kMaxFirstChunk = 64 * 1024 * 1024;

// Writes the stream straight into the output vector, growing it as needed.
struct VectorDestination {
  // First member, so the callbacks can cast cinfo->dest back to the whole struct.
  jpeg_destination_mgr pub;
  std::vector<uint8_t>* out;
  size_t first_chunk;
};

// Doubles the vector, or adds `minimum` when that is more: with a minimum of 65536, 10000 bytes
// become 75536 and 100000 become 200000. Exceptions are turned into false here because they must
// not unwind through the library's C frames.
bool grow(std::vector<uint8_t>& out, size_t minimum) noexcept {
  try {
    const size_t n = out.size();
    out.resize(n + (n > minimum ? n : minimum));
  } catch (...) {
    return false;
  }
  return true;
}

// Needed after every resize, since the storage may have moved.
void point_at_free_space(VectorDestination* dest, size_t used) {
  dest->pub.next_output_byte = dest->out->data() + used;
  dest->pub.free_in_buffer = dest->out->size() - used;
}

// The stream starts behind whatever the vector already holds.
void init_destination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<VectorDestination*>(cinfo->dest);
  const size_t used = dest->out->size();
  if (!grow(*dest->out, dest->first_chunk)) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
  point_at_free_space(dest, used);
}

// The library calls this when the free space is used up, so all of the vector counts as written
// and its old size is where output goes on.
boolean empty_output_buffer(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<VectorDestination*>(cinfo->dest);
  const size_t used = dest->out->size();
  if (!grow(*dest->out, kMinChunk)) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
  point_at_free_space(dest, used);
  return TRUE;
}

// Called by jpeg_finish_compress. The bytes still free at the end were never written and come off
// the size.
void term_destination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<VectorDestination*>(cinfo->dest);
  dest->out->resize(dest->out->size() - dest->pub.free_in_buffer);
}

struct JpegJob {
  const uint8_t* pixels;
  size_t stride;
  ColorType layout;
  uint32_t width;
  uint32_t height;
  int quality;
  J_COLOR_SPACE space;  // of the rows handed to the library
  int components;
  uint8_t* scratch;  // one RGB row, when the layout is not read in place
};

// With a scratch row, each call overwrites the row before it, so a row must be handed to the
// library before the next is fetched. The cast only satisfies the library's type; it does not
// write to input rows.
JSAMPROW row_at(const JpegJob& job, uint32_t y) {
  const uint8_t* row = job.pixels + y * job.stride;
  if (job.scratch == nullptr) return const_cast<JSAMPROW>(row);
  read_rgb8_row(job.layout, row, job.width, job.scratch);
  return job.scratch;
}

// State of the C-style step that runs under the error guard: only pointers to plain data.
struct CompressRun {
  jpeg_compress_struct* cinfo;
  VectorDestination* dest;
  const JpegJob* job;
};

// Every library call that can jump back runs in here; this frame holds no object with a
// destructor, so the jump skips nothing.
void compress_step(void* context) {
  const auto& run = *static_cast<CompressRun*>(context);
  jpeg_compress_struct* cinfo = run.cinfo;
  const JpegJob* job = run.job;
  jpeg_create_compress(cinfo);
  // Set after creation, which clears the fields of the struct other than the error manager.
  cinfo->dest = &run.dest->pub;
  cinfo->image_width = job->width;
  cinfo->image_height = job->height;
  cinfo->input_components = job->components;
  cinfo->in_color_space = job->space;
  // The plain libjpeg profile: baseline, standard tables, no trellis quantisation.
  jpeg_c_set_int_param(cinfo, JINT_COMPRESS_PROFILE, JCP_FASTEST);
  // The defaults depend on the input colour space and the profile, so both come first. Quality and
  // sampling follow, because the defaults would overwrite them.
  jpeg_set_defaults(cinfo);
  jpeg_set_quality(cinfo, job->quality, TRUE);
  // Factors of 1 keep chroma at full resolution, where the defaults would halve it for RGB input.
  for (int i = 0; i < cinfo->num_components; ++i) {
    cinfo->comp_info[i].h_samp_factor = 1;
    cinfo->comp_info[i].v_samp_factor = 1;
  }
  jpeg_start_compress(cinfo, TRUE);
  while (cinfo->next_scanline < cinfo->image_height) {
    JSAMPROW row = row_at(*job, cinfo->next_scanline);
    jpeg_write_scanlines(cinfo, &row, 1);
  }
  jpeg_finish_compress(cinfo);
}

// Half a byte per pixel plus 64 KiB, capped at 64 MiB: 1000 × 1000 pixels give 565536. The product
// is taken in 64 bits so that it cannot wrap.
size_t first_chunk(uint32_t width, uint32_t height) {
  const uint64_t guess = static_cast<uint64_t>(width) * height / 2 + kMinChunk;
  return static_cast<size_t>(guess < kMaxFirstChunk ? guess : kMaxFirstChunk);
}

CodecResult<Unit> compress_into(std::vector<uint8_t>& out, const JpegJob& job) {
  jpeg::JpegErrorManager err;
  jpeg::init_jpeg_error_manager(err);
  jpeg_compress_struct cinfo{};
  cinfo.err = &err.pub;
  VectorDestination dest{};
  dest.pub.init_destination = init_destination;
  dest.pub.empty_output_buffer = empty_output_buffer;
  dest.pub.term_destination = term_destination;
  dest.out = &out;
  dest.first_chunk = first_chunk(job.width, job.height);

  CompressRun run{&cinfo, &dest, &job};
  const bool ok = jpeg::run_jpeg_step(err, compress_step, &run);
  const int code = err.pub.msg_code;
  // Runs after success and failure alike; cinfo starts zeroed, so this also holds if creation
  // itself failed.
  jpeg_destroy_compress(&cinfo);
  if (!ok) {
    // A failed grow raises this code too, so it is reported as a memory limit and not as an
    // encoding error.
    if (code == JERR_OUT_OF_MEMORY) return fail(memory_limit_error());
    return fail(encoding_error(SourceFormat::Jpeg, jpeg::jpeg_error_text(err)));
  }
  trim_spare_capacity(out);
  return Unit{};
}

}  // namespace

// Keeps the low byte, then clamps it to 1..100: 200 becomes 100, 256 becomes 1 and 300 becomes 44.
JpegEncoder create_jpeg_encoder(std::vector<uint8_t>& out, uint32_t quality) {
  int q = static_cast<int>(quality & 0xFF);
  if (q == 0) q = 1;
  if (q > 100) q = 100;
  return JpegEncoder{&out, q};
}

CodecResult<Unit> encode_jpeg_image(JpegEncoder& encoder, const DecodedImage& image) {
  if (image.width > kMaxSide || image.height > kMaxSide || image.width == 0 || image.height == 0) {
    return fail(dimension_error());
  }
  IMGBIND_ASSIGN_OR_RETURN(const auto pixels, pixel_bytes(image));
  JpegJob job{};
  job.pixels = pixels.data();
  job.stride = static_cast<size_t>(image.width) * bytes_per_pixel(image.layout);
  job.layout = image.layout;
  job.width = image.width;
  job.height = image.height;
  job.quality = encoder.quality;
  job.space = JCS_RGB;
  job.components = 3;
  // Owned by this frame because the job holds only a raw pointer, which must stay valid until
  // compress_into returns.
  SampleVec<uint8_t> scratch;
  if (image.layout == ColorType::Rgba8) {
    job.space = JCS_EXT_RGBA;  // the library skips the alpha byte itself
    job.components = 4;
  } else if (image.layout != ColorType::Rgb8) {
    IMGBIND_ASSIGN_OR_RETURN(scratch, scratch_bytes(uint64_t{image.width} * 3));
    job.scratch = scratch.data();
  }
  return compress_into(*encoder.out, job);
}

}  // namespace imgbind::codec
