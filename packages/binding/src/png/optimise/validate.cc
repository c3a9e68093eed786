/*
 * Turns a PNG already split into chunks into an ImageChunks, or returns the first error met.
 * validate_png parses IHDR first because the later checks depend on colour kind and depth, then
 * feeds the chunks in file order to one ChunkWalk, which passes each to AnimationOrder before
 * acting on its type. Broken framing of the image data or animation fails, while doubtful
 * transparency only sets colour_disputed. The palette, tRNS and IDAT entries are views, so the
 * bytes behind them must outlive the result.
 */
#include "png/optimise/validate.h"

#include "common/bytes.h"

namespace imgbind::png::optimise {

namespace {

using codec::png::ColorKind;

// Whether every entry of a tRNS means the same to every decoder: some truncate PLTE to
// what the depth can index, and some mask a colour key to the depth, others compare it
// as it stands.
bool within_depth(const codec::png::Header& header, std::span<const uint8_t> trns) {
  const unsigned depth = header.bit_depth;
  // One alpha byte per palette entry: at depth 2 four entries can be indexed, so a fifth byte
  // gives false.
  if (header.color == ColorKind::Palette) return trns.size() <= (size_t(1) << depth);
  if (depth == 16) return true;
  // A colour key is one or more 16-bit samples whatever the depth; at depth 8 a sample of 256 is
  // already out of range.
  for (size_t i = 0; i + 1 < trns.size(); i += 2) {
    if (load_u16be(trns.data() + i) >= (1u << depth)) return false;
  }
  return true;
}

// Animation chunks: one acTL before the image data; fcTL and fdAT numbered 0, 1, 2...
// in file order, an fcTL first, and no fdAT before the image data.
class AnimationOrder {
 public:
  OptResult<Unit> take(const FileChunk& c) {
    if (c.type == kActl) {
      if (seen_actl_ || c.after_idat) return opt_fail(OptimiserErrorKind::ApngOutOfOrder);
      seen_actl_ = true;
      return Unit{};
    }
    if (c.type != kFctl && c.type != kFdat) return Unit{};
    if (c.data.size() < 4) return opt_fail(OptimiserErrorKind::InvalidData);
    // An fdAT is refused while next_ is 0, which forces the first numbered chunk to be an fcTL.
    // The run acTL, fcTL 0, IDAT, fcTL 1, fdAT 2 passes.
    const bool misplaced = !seen_actl_ || (c.type == kFdat && (!c.after_idat || next_ == 0));
    if (misplaced || load_u32be(c.data.data()) != next_) {
      return opt_fail(OptimiserErrorKind::ApngOutOfOrder);
    }
    next_ += 1;
    return Unit{};
  }
  bool animated() const { return seen_actl_; }

 private:
  bool seen_actl_ = false;
  uint32_t next_ = 0;
};

class ChunkWalk {
 public:
  explicit ChunkWalk(ImageChunks& image) : image_(image) {}

  OptResult<Unit> take(const FileChunk& c) {
    IMGBIND_RETURN_IF_ERROR(animation_.take(c));
    if (c.type == kIdat) return take_idat(c);
    // Any other chunk after an IDAT ends the run for good, so IDAT, tEXt, IDAT fails at the second
    // IDAT.
    if (in_run_) run_over_ = true;
    if (c.type == kPlte) return take_palette(c);
    if (c.type == kTrns) {
      take_transparency(c);
      return Unit{};
    }
    if (c.is_critical()) return opt_fail(OptimiserErrorKind::InvalidData);
    return Unit{};
  }

  OptResult<Unit> finish() {
    // Counts bytes, not chunks: a file whose IDAT chunks are all empty is treated as having none.
    if (image_.idat_bytes == 0) return chunk_missing("IDAT");
    image_.animated = animation_.animated();
    return Unit{};
  }

 private:
  OptResult<Unit> take_idat(const FileChunk& c) {
    if (run_over_) return opt_fail(OptimiserErrorKind::InvalidData);
    if (image_.header.color == ColorKind::Palette && image_.palette.empty()) {
      return chunk_missing("PLTE");
    }
    in_run_ = true;
    image_.idat.push_back(c.data);
    image_.idat_bytes += c.data.size();
    return Unit{};
  }

  void take_transparency(const FileChunk& c) {
    // The first tRNS that fits wins. The palette size passed here is in bytes, three per colour.
    const bool honoured =
        !c.after_idat && image_.transparency.empty() &&
        codec::png::transparency_fits(image_.header.color, image_.palette.size(), c.data.size());
    if (honoured) {
      image_.transparency = c.data;
      if (!within_depth(image_.header, c.data)) image_.colour_disputed = true;
    } else {
      image_.colour_disputed = true;
    }
    // Set even for a tRNS that was not honoured, so that a later PLTE still marks the colours as
    // disputed.
    seen_transparency_ = true;
  }

  OptResult<Unit> take_palette(const FileChunk& c) {
    // Tested before the colour kind, so a second PLTE fails even in a grey image, where the first
    // was ignored.
    if (seen_palette_) return opt_fail(OptimiserErrorKind::InvalidData);
    seen_palette_ = true;
    const ColorKind color = image_.header.color;
    if (color == ColorKind::Gray || color == ColorKind::GrayAlpha) return Unit{};
    // Some decoders drop a tRNS that came before PLTE, others keep it.
    if (seen_transparency_) image_.colour_disputed = true;
    const size_t n = c.data.size();
    // At most 768 bytes, or 256 colours. A payload that fails this is an error for indexed images
    // and is dropped for truecolour.
    const bool valid = n > 0 && n % 3 == 0 && n <= 256 * 3 && !c.after_idat;
    if (valid) {
      image_.palette = c.data;
    } else if (color == ColorKind::Palette) {
      return n == 0 ? chunk_missing("PLTE") : opt_fail(OptimiserErrorKind::InvalidData);
    }
    return Unit{};
  }

  ImageChunks& image_;
  AnimationOrder animation_;
  bool seen_palette_ = false;
  bool seen_transparency_ = false;
  bool in_run_ = false;
  bool run_over_ = false;
};

}  // namespace

OptResult<codec::png::Header> parse_ihdr(std::span<const uint8_t> ihdr) {
  if (ihdr.size() != 13) return opt_fail(OptimiserErrorKind::InvalidData);
  const uint8_t depth = ihdr[8], color = ihdr[9];
  // Checked ahead of parse_header so that a known colour kind with a wrong depth reports both
  // numbers; other header failures become InvalidData.
  if (codec::png::is_color_kind(color) &&
      !codec::png::valid_depth(static_cast<ColorKind>(color), depth)) {
    return Failure<OptimiserError>{
        OptimiserError{OptimiserErrorKind::InvalidDepthForType, {}, depth, color}};
  }
  auto header = codec::png::parse_header(ihdr);
  if (!header.ok()) return opt_fail(OptimiserErrorKind::InvalidData);
  return header.value();
}

OptResult<ImageChunks> validate_png(const PngFile& file) {
  ImageChunks image;
  IMGBIND_ASSIGN_OR_RETURN(image.header, parse_ihdr(file.ihdr));
  ChunkWalk walk(image);
  for (const FileChunk& c : file.chunks) IMGBIND_RETURN_IF_ERROR(walk.take(c));
  IMGBIND_RETURN_IF_ERROR(walk.finish());
  return image;
}

}  // namespace imgbind::png::optimise
