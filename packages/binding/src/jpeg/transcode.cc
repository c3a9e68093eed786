#include "jpeg/transcode.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "codec/image_error.h"
#include "codec/jpeg/jpeg_error.h"
#include "common/checked_math.h"

#include <jerror.h>  // after jpeglib.h, which jpeg_error.h brings in

namespace imgbind::jpeg {

struct TranscodeState {
  codec::jpeg::JpegErrorManager err;
  jpeg_decompress_struct src;
  jpeg_compress_struct dst;
  bool src_created = false;
  bool dst_created = false;
  jvirt_barray_ptr* coefficients = nullptr;
  unsigned char* out = nullptr;
  unsigned long out_len = 0;
  const uint8_t* in = nullptr;
  size_t in_len = 0;
  bool optimize_scans = true;

  ~TranscodeState() {
    if (dst_created) jpeg_destroy_compress(&dst);
    if (src_created) jpeg_destroy_decompress(&src);
    std::free(out);
  }
};

namespace {

// The steps run under run_jpeg_step, which longjmps out of them on a library error: they
// keep all their state in the heap record, never in locals with destructors.
void read_header_step(void* context) {
  auto* s = static_cast<TranscodeState*>(context);
  jpeg_CreateDecompress(&s->src, JPEG_LIB_VERSION, sizeof(s->src));
  s->src_created = true;
  codec::jpeg::limit_jpeg_scans(s->src);
  jpeg_mem_src(&s->src, s->in, static_cast<unsigned long>(s->in_len));
  jpeg_CreateCompress(&s->dst, JPEG_LIB_VERSION, sizeof(s->dst));
  s->dst_created = true;
  jpeg_read_header(&s->src, TRUE);
}

// The encoder refuses coefficients wider than baseline Huffman codes can hold, but only
// halfway through writing, when its scan trials hold buffers that an error leaks. A
// corrupt input can carry such values, so they are refused here, with the same message.
void check_coefficient_range(TranscodeState* s) {
  constexpr JCOEF kMaxAc = (1 << 10) - 1;  // 10 magnitude bits
  constexpr JCOEF kMinDc = -(1 << 10);     // keeps every DC difference within 11 bits
  for (int c = 0; c < s->src.num_components; ++c) {
    const jpeg_component_info& comp = s->src.comp_info[c];
    for (JDIMENSION row = 0; row < comp.height_in_blocks; ++row) {
      JBLOCKARRAY rows = (*s->src.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&s->src),
                                                           s->coefficients[c], row, 1, FALSE);
      for (JDIMENSION col = 0; col < comp.width_in_blocks; ++col) {
        const JCOEF* block = rows[0][col];
        bool fits = block[0] >= kMinDc && block[0] <= kMaxAc;
        for (int k = 1; k < DCTSIZE2; ++k) fits &= block[k] >= -kMaxAc && block[k] <= kMaxAc;
        if (!fits) ERREXIT(&s->src, JERR_BAD_DCT_COEF);
      }
    }
  }
}

void transcode_step(void* context) {
  auto* s = static_cast<TranscodeState*>(context);
  s->coefficients = jpeg_read_coefficients(&s->src);
  check_coefficient_range(s);
  jpeg_copy_critical_parameters(&s->src, &s->dst);
  // false makes no call: the profile's default (on) stays, since switching the search off
  // at this point leaves this library with a broken scan script.
  if (s->optimize_scans) jpeg_c_set_bool_param(&s->dst, JBOOLEAN_OPTIMIZE_SCANS, TRUE);
  // One DC scan for all components. The scan script was built for the old mode, so it is
  // rebuilt: keeping it would silently drop the chroma DC scans.
  jpeg_c_set_int_param(&s->dst, JINT_DC_SCAN_OPT_MODE, 0);
  jpeg_simple_progression(&s->dst);
  jpeg_mem_dest(&s->dst, &s->out, &s->out_len);
  jpeg_write_coefficients(&s->dst, s->coefficients);
  jpeg_finish_compress(&s->dst);
  jpeg_finish_decompress(&s->src);
}

// The coefficient arrays hold every block of the image (64 coefficients of 2 bytes each),
// so a header can ask for them to be huge: they count against the decoding limit.
bool coefficients_fit(const jpeg_decompress_struct& src) {
  uint64_t total = 0;
  const int max_h = src.max_h_samp_factor > 0 ? src.max_h_samp_factor : 1;
  const int max_v = src.max_v_samp_factor > 0 ? src.max_v_samp_factor : 1;
  for (int c = 0; c < src.num_components; ++c) {
    const jpeg_component_info& comp = src.comp_info[c];
    const uint64_t w =
        (static_cast<uint64_t>(src.image_width) * comp.h_samp_factor + max_h - 1) / max_h;
    const uint64_t h =
        (static_cast<uint64_t>(src.image_height) * comp.v_samp_factor + max_v - 1) / max_v;
    const auto bytes = checked_mul((w + 7) / 8 + 1, (h + 7) / 8 + 1, DCTSIZE2 * sizeof(JCOEF));
    if (!bytes) return false;
    const auto sum = checked_add(total, *bytes);
    if (!sum) return false;
    total = *sum;
  }
  return total <= codec::kMaxDecodeAlloc;
}

Error compress_failure(const std::string& text) {
  return Error{Status::GenericFailure, "Compress JPEG failed " + text};
}

}  // namespace

TranscodedJpeg::TranscodedJpeg(std::unique_ptr<TranscodeState> state) : state_(std::move(state)) {}
TranscodedJpeg::TranscodedJpeg(TranscodedJpeg&&) noexcept = default;
TranscodedJpeg& TranscodedJpeg::operator=(TranscodedJpeg&&) noexcept = default;
TranscodedJpeg::~TranscodedJpeg() = default;

uint8_t* TranscodedJpeg::data() const { return state_ ? state_->out : nullptr; }
size_t TranscodedJpeg::size() const { return state_ ? state_->out_len : 0; }

void* TranscodedJpeg::release() { return state_.release(); }

void TranscodedJpeg::free_transcoded(void* context) {
  delete static_cast<TranscodeState*>(context);
}

Result<TranscodedJpeg> transcode_jpeg_lossless(std::span<const uint8_t> input,
                                               std::optional<bool> optimize_scans) {
  std::unique_ptr<TranscodeState> state(new (std::nothrow) TranscodeState());
  if (!state) return fail(compress_failure("Out of memory"));
  codec::jpeg::init_jpeg_error_manager(state->err);
  state->src.err = &state->err.pub;
  state->dst.err = &state->err.pub;
  state->in = input.data();
  state->in_len = input.size();
  state->optimize_scans = optimize_scans.value_or(true);

  if (!codec::jpeg::run_jpeg_step(state->err, read_header_step, state.get())) {
    return fail(compress_failure(codec::jpeg::jpeg_error_text(state->err)));
  }
  if (!coefficients_fit(state->src)) {
    return fail(compress_failure(codec::memory_limit_error().text));
  }
  if (!codec::jpeg::run_jpeg_step(state->err, transcode_step, state.get())) {
    return fail(compress_failure(codec::jpeg::jpeg_error_text(state->err)));
  }
  return TranscodedJpeg(std::move(state));
}

}  // namespace imgbind::jpeg
