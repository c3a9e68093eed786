/*
 * Runs one optimisation from the raw input to the finished bytes. The chunks are read and
 * validated, the source pixels decoded, and then either the source format is kept or rival reduced
 * images are built through Chain. encode() settles on one image and row filter, assemble() writes
 * the file around it, and the output is compared with the source pixels before it may replace the
 * input. The steps share the optimiser's members, which earlier steps fill for later ones, so
 * their order is fixed. Failures travel back as OptResult, and a std::bad_alloc becomes the memory
 * error at the entry point.
 */
#include "png/optimise/optimiser.h"

#include <algorithm>
#include <bitset>
#include <chrono>
#include <new>

#include "png/optimise/colour_chunks.h"
#include "png/optimise/deflate.h"
#include "png/optimise/evaluate.h"
#include "png/optimise/file.h"
#include "png/optimise/image.h"
#include "png/optimise/reductions.h"
#include "png/optimise/strip.h"
#include "png/optimise/validate.h"
#include "png/optimise/verify.h"
#include "png/optimise/write.h"

namespace imgbind::png::optimise {

namespace {

// What the kept ICC profile allows: a gray image needs a gray profile, a colour one RGB.
struct ColourModel {
  bool gray_allowed = true;
  bool colour_allowed = true;
};

// Without a kept iCCP chunk both flags stay true. A profile that is neither gray nor RGB clears
// both, which blocks every conversion between gray and colour but not the reductions that stay on
// one side.
ColourModel colour_model(const PngFile& file, const ChunkStripping& strip) {
  ColourModel m;
  for (const FileChunk& c : file.chunks) {
    if (c.type != kIccp || !keeps_chunk(strip, kIccp)) continue;
    const ProfileSpace space = iccp_space(c.data);
    m.gray_allowed = space == ProfileSpace::Gray;
    m.colour_allowed = space == ProfileSpace::Rgb;
  }
  return m;
}

// The image as reduced so far, owning it once a reduction applied.
class Chain {
 public:
  // `source` is borrowed and must outlive the chain. Once a reduction applied, current_ points
  // into this object's own owned_, so a Chain must stay where it is: a copy would still point into
  // the original.
  explicit Chain(const Image& source) : current_(&source) {}

  OptResult<Unit> apply(Reduced reduced) {
    if (!reduced.ok()) return reduced.take_failure();
    // An empty optional means the reduction did not apply, and the chain goes on from the image it
    // had.
    if (reduced.value()) {
      owned_ = std::move(*reduced.value());
      current_ = &*owned_;
    }
    return Unit{};
  }
  const Image& current() const { return *current_; }
  bool changed() const { return owned_.has_value(); }
  // Use this last: the optional stays engaged after the move, so changed() still says true while
  // current() refers to a moved-from image.
  std::optional<Image> take() { return std::move(owned_); }

 private:
  const Image* current_;
  std::optional<Image> owned_;
};

// At least one image is on offer at all times after a reduce step: when the chain changed nothing,
// the source itself is included. encode() relies on this when it takes the first image.
struct Candidates {
  std::vector<Image> reduced;  // besides the source itself
  bool include_source = false;
};

// The indexed form of `from`, packed to fewer bits where the indices allow it. Ten colours give
// indices 0 to 9, which fit 4 bits; with 100 colours the 8-bit version is returned. Empty when
// to_palette does not apply.
OptResult<std::optional<Image>> palette_candidate(const Image& from, const PngOptimiserOptions& o) {
  IMGBIND_ASSIGN_OR_RETURN(std::optional<Image> p, to_palette(from));
  if (!p || !o.bit_depth_reduction) return p;
  Chain chain(*p);
  IMGBIND_RETURN_IF_ERROR(chain.apply(reduce_palette_depth(*p)));
  if (chain.changed()) return chain.take();
  return p;
}

// Each step works on the result of the one before. Narrowing to 8 bits comes first because
// to_palette refuses 16-bit samples. The palette version is a side branch that competes with the
// end of the chain, so it is made without replacing the current image.
OptResult<Candidates> reduce_truecolour(const Image& source, const PngOptimiserOptions& o,
                                        const ColourModel& model) {
  Candidates out;
  Chain chain(source);
  if (o.bit_depth_reduction)
    IMGBIND_RETURN_IF_ERROR(chain.apply(reduce_to_8_bits(chain.current())));
  if (o.color_type_reduction)
    IMGBIND_RETURN_IF_ERROR(chain.apply(drop_opaque_alpha(chain.current())));
  if (o.grayscale_reduction && model.gray_allowed) {
    IMGBIND_RETURN_IF_ERROR(chain.apply(rgb_to_gray(chain.current())));
  }
  const bool gray = chain.current().header.color == ColorKind::Gray ||
                    chain.current().header.color == ColorKind::GrayAlpha;
  // An indexed image counts as colour for the ICC profile. An image that is still RGB or RGBA was
  // colour already, but turning a gray one into a palette needs a profile that allows colour.
  if (o.color_type_reduction && (!gray || model.colour_allowed)) {
    IMGBIND_ASSIGN_OR_RETURN(std::optional<Image> p, palette_candidate(chain.current(), o));
    if (p) out.reduced.push_back(std::move(*p));
  }
  // Alpha has to become a key before the gray depth is tried, since reduce_gray_depth accepts only
  // gray without an alpha channel.
  if (o.color_type_reduction) IMGBIND_RETURN_IF_ERROR(chain.apply(alpha_to_key(chain.current())));
  if (o.bit_depth_reduction)
    IMGBIND_RETURN_IF_ERROR(chain.apply(reduce_gray_depth(chain.current())));
  if (chain.changed()) {
    out.reduced.push_back(std::move(*chain.take()));
  } else {
    out.include_source = true;
  }
  return out;
}

OptResult<Candidates> reduce_indexed(const Image& source, const PngOptimiserOptions& o,
                                     const ColourModel& model) {
  Candidates out;
  Chain chain(source);
  // Dropping unused entries first renumbers the indices from zero, which can bring the highest one
  // within reach of a smaller depth.
  if (o.palette_reduction) IMGBIND_RETURN_IF_ERROR(chain.apply(reduce_palette(chain.current())));
  if (o.bit_depth_reduction) {
    IMGBIND_RETURN_IF_ERROR(chain.apply(reduce_palette_depth(chain.current())));
  }
  if (o.grayscale_reduction && model.gray_allowed) {
    // The gray version branches off the reduced palette image and borrows it, so it must be
    // finished before chain.take() below moves that image away. Both are then offered, as either
    // may compress better.
    Chain gray(chain.current());
    IMGBIND_RETURN_IF_ERROR(gray.apply(palette_to_gray(gray.current())));
    if (o.bit_depth_reduction)
      IMGBIND_RETURN_IF_ERROR(gray.apply(reduce_gray_depth(gray.current())));
    if (gray.changed()) out.reduced.push_back(std::move(*gray.take()));
  }
  if (chain.changed()) {
    out.reduced.push_back(std::move(*chain.take()));
  } else {
    out.include_source = true;
  }
  return out;
}

OptResult<Candidates> reduce(const Image& source, const PngOptimiserOptions& o,
                             const ColourModel& model) {
  if (source.header.color == ColorKind::Palette) return reduce_indexed(source, o, model);
  return reduce_truecolour(source, o, model);
}

// Indices past the end of PLTE: decoders show them as black, as transparent, or fail.
bool indices_past_palette(const Image& image) {
  if (image.header.color != ColorKind::Palette) return false;
  const std::bitset<256> used = values_present(image);
  // With 3 entries at 2 bits, a pixel of index 3 is enough to return true. A full palette of 256
  // entries leaves nothing to check.
  for (size_t i = image.palette.size(); i < used.size(); ++i) {
    if (used[i]) return true;
  }
  return false;
}

struct ChunkPlan {
  bool animation_kept = false;
  bool colour_verbatim = false;  // PLTE and tRNS copied as they stand, among the others
};

// The ancillary chunks to write, carried over to the output's sample format.
// Frame chunks go with the animation control chunk.
std::vector<OutChunk> ancillary_chunks(const PngFile& file, const PngOptimiserOptions& o,
                                       const ChunkPlan& plan, const Image& from, const Image& to) {
  std::vector<OutChunk> out;
  for (const FileChunk& c : file.chunks) {
    // This test has to come before the one for critical chunks, which would drop PLTE even when it
    // is to be copied. When the chunks are not copied, assemble() builds both from the output
    // image instead, so passing them on here would write them twice.
    if (c.type == kPlte || c.type == kTrns) {
      if (plan.colour_verbatim)
        out.push_back({c.type, {c.data.begin(), c.data.end()}, c.after_idat});
      continue;
    }
    if (c.is_critical() || !keeps_chunk(o.strip, c.type)) continue;
    // Frame chunks have no use without their animation control chunk, so they go with it even if
    // the stripping mode would keep them by name.
    if ((c.type == kFctl || c.type == kFdat) && !plan.animation_kept) continue;
    // An empty result means the chunk has no form to carry into the new format, and it is left
    // out.
    auto data = carry_chunk(c.type, c.data, from, to);
    if (data) out.push_back({c.type, std::move(*data), c.after_idat});
  }
  return out;
}

// `image` points at the source or into the candidates, so the candidate list must stay alive and
// unchanged until assemble() is done.
struct Encoding {
  const Image* image = nullptr;  // pixels, palette and key of the output
  codec::png::Header header;     // as written (an animation keeps its interlacing)
  std::vector<uint8_t> stream;   // new image data; empty: the input's is kept
};

class Optimiser {
 public:
  Optimiser(std::span<const uint8_t> input, const PngOptimiserOptions& options)
      : input_(input), o_(options) {
    // The clock starts before parsing, so the timeout covers reading and decoding too. Without a
    // timeout the deadline stays unset.
    if (o_.timeout) deadline_ = std::chrono::steady_clock::now() + *o_.timeout;
  }

  OptResult<OptimiseReport> run() {
    IMGBIND_ASSIGN_OR_RETURN(file_, read_png_file(input_, !o_.fix_errors));
    IMGBIND_ASSIGN_OR_RETURN(chunks_, validate_png(file_));
    // A C2PA manifest is tied to the file by hashes, so rewriting the file around a kept one would
    // invalidate it. Checking here fails before any pixel is decoded; if the chunk is to be
    // stripped, the work goes on.
    IMGBIND_RETURN_IF_ERROR(check_c2pa());
    IMGBIND_ASSIGN_OR_RETURN(source_, decode_source());
    plan_.animation_kept = chunks_.animated && keeps_chunk(o_.strip, kActl);
    plan_.colour_verbatim = chunks_.colour_disputed || indices_past_palette(source_);
    Candidates candidates;
    if (plan_.animation_kept || plan_.colour_verbatim) {
      // The frames depend on the original format, and so does what other decoders make
      // of disputed colour chunks.
      candidates.include_source = true;
    } else {
      IMGBIND_ASSIGN_OR_RETURN(candidates, reduce(source_, o_, colour_model(file_, o_.strip)));
    }
    IMGBIND_ASSIGN_OR_RETURN(Encoding encoding, encode(candidates, plan_.animation_kept));
    IMGBIND_ASSIGN_OR_RETURN(std::vector<uint8_t> out, assemble(encoding));
    OptimiseReport report;
    report.pixels_differed = !same_pixels(source_, out);
    // `force` lifts only the size test, never the pixel test. A tie counts as no gain: 500 bytes
    // in and 500 out returns the input.
    if (report.pixels_differed || (!o_.force && out.size() >= input_.size())) {
      IMGBIND_ASSIGN_OR_RETURN(report.bytes, copy_of_input());
    } else {
      report.bytes = std::move(out);
    }
    return report;
  }

 private:
  // Image data that breaks off with the file is a truncation, not bad data.
  OptResult<Image> decode_source() const {
    auto image = decode_image(chunks_);
    if (!image.ok() && file_.truncated) {
      const OptimiserErrorKind kind = image.error().kind;
      if (kind == OptimiserErrorKind::InvalidData ||
          kind == OptimiserErrorKind::InvalidDataLength) {
        return opt_fail(OptimiserErrorKind::TruncatedData);
      }
    }
    return image;
  }

  OptResult<Unit> check_c2pa() const {
    for (const FileChunk& c : file_.chunks) {
      if (c.type == kCabx && keeps_chunk(o_.strip, kCabx)) {
        return opt_fail(OptimiserErrorKind::C2paManifest);
      }
    }
    return Unit{};
  }

  OptResult<Unit> check_time() const {
    if (deadline_ && std::chrono::steady_clock::now() >= *deadline_) {
      return opt_fail(OptimiserErrorKind::TimedOut);
    }
    return Unit{};
  }

  int trial_level() const { return o_.fast_evaluation ? 7 : 8; }

  OptResult<Encoding> encode(const Candidates& candidates, bool animation_kept) {
    std::vector<const Image*> images;
    if (candidates.include_source) images.push_back(&source_);
    for (const Image& c : candidates.reduced) images.push_back(&c);
    Encoding e;
    e.image = images.front();
    e.header = e.image->header;
    const bool untouched = candidates.reduced.empty();
    // With a reduced image on offer the data is encoded anew even if recoding is off, because the
    // old stream is in another format. A kept interlaced animation has frames that share the
    // header's interlacing, so its rows cannot be laid out again.
    if (untouched && (!o_.idat_recoding || (animation_kept && chunks_.header.interlaced))) {
      return keep_input_stream(std::move(e), animation_kept);
    }
    const RowFilterSet& filters = o_.filters.empty() ? default_filters_ : o_.filters;
    IMGBIND_ASSIGN_OR_RETURN(Choice choice,
                             choose_encoding(images, filters, trial_level(), deadline_));
    // The last look at the clock: the final compression, the assembly and the comparison are not
    // given the deadline.
    IMGBIND_RETURN_IF_ERROR(check_time());
    e.image = images[choice.candidate];
    e.header = e.image->header;
    IMGBIND_ASSIGN_OR_RETURN(e.stream,
                             encode_image_data(*e.image, choice.filter, o_.deflate_level));
    // A source stream that was already smaller than ours stays, unless de-interlacing
    // is what it would undo.
    if (e.image == &source_ && !chunks_.header.interlaced &&
        chunks_.idat_bytes <= e.stream.size()) {
      e.stream.clear();
    }
    return e;
  }

  // The input's image data as it stands, or for a kept interlaced animation, its
  // filtered rows recompressed.
  OptResult<Encoding> keep_input_stream(Encoding e, bool animation_kept) {
    // The decoded source's header never says interlaced, while the old stream follows the input's
    // header, so that one must be written with it.
    e.header = chunks_.header;
    if (!o_.idat_recoding || !animation_kept) return e;
    IMGBIND_ASSIGN_OR_RETURN(SampleVec<uint8_t> filtered, inflate_image_data(chunks_));
    IMGBIND_ASSIGN_OR_RETURN(e.stream, zlib_compress(filtered, o_.deflate_level));
    // An empty stream tells assemble() to reuse the input's data, here when recompressing gained
    // nothing.
    if (chunks_.idat_bytes <= e.stream.size()) e.stream.clear();
    return e;
  }

  OptResult<std::vector<uint8_t>> assemble(const Encoding& e) const {
    const std::vector<OutChunk> ancillary = ancillary_chunks(file_, o_, plan_, source_, *e.image);
    std::vector<uint8_t> plte, trns;
    if (!plan_.colour_verbatim) {
      plte = palette_payload(*e.image);
      trns = transparency_payload(*e.image);
    }
    PngParts parts;
    parts.header = e.header;
    parts.palette = plte;
    parts.transparency = trns;
    parts.ancillary = ancillary;
    if (e.stream.empty()) {
      parts.image_data = chunks_.idat;
    } else {
      parts.image_data.push_back(e.stream);
    }
    return write_png(parts);
  }

  OptResult<std::vector<uint8_t>> copy_of_input() const {
    try {
      return std::vector<uint8_t>(input_.begin(), input_.end());
    } catch (const std::bad_alloc&) {
      return out_of_memory();
    }
  }

  // Both the input and the options are only referred to and must outlive the optimiser, which
  // optimise_png ensures by using it within a single call.
  std::span<const uint8_t> input_;
  const PngOptimiserOptions& o_;
  Deadline deadline_;
  ChunkPlan plan_;
  const RowFilterSet default_filters_ = make_default_optimiser_options().filters;
  PngFile file_;
  ImageChunks chunks_;
  Image source_;
};

}  // namespace

OptResult<OptimiseReport> optimise_png(std::span<const uint8_t> input,
                                       const PngOptimiserOptions& options) {
  // Standard containers report a failed allocation by throwing, and this is where such an
  // exception becomes an ordinary failure.
  try {
    return Optimiser(input, options).run();
  } catch (const std::bad_alloc&) {
    return out_of_memory();
  }
}

OptResult<std::vector<uint8_t>> optimise_png_in_memory(std::span<const uint8_t> input,
                                                       const PngOptimiserOptions& options) {
  IMGBIND_ASSIGN_OR_RETURN(OptimiseReport report, optimise_png(input, options));
  return std::move(report.bytes);
}

}  // namespace imgbind::png::optimise
