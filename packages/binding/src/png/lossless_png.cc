/*
 * Runs the in-memory PNG optimiser for one call and turns its errors into core errors.
 * `optimiser_options_for` first fills the gaps in the caller's options, starting from the
 * optimiser's own defaults, so settings not overwritten there keep those defaults.
 */
#include "png/lossless_png.h"

#include "png/optimise/optimiser.h"

namespace imgbind::png {

optimise::PngOptimiserOptions optimiser_options_for(const PNGLosslessOptions& in) {
  optimise::PngOptimiserOptions o = optimise::make_default_optimiser_options();
  // A filter list that is present but empty still counts as given, so it goes to
  // `collect_row_filter_set` and doesn't select the defaults.
  o.filters =
      in.filter ? optimise::collect_row_filter_set(*in.filter) : optimise::default_row_filter_set();
  o.fix_errors = in.fix_errors.value_or(false);
  o.force = in.force.value_or(false);
  o.bit_depth_reduction = in.bit_depth_reduction.value_or(true);
  o.color_type_reduction = in.color_type_reduction.value_or(true);
  o.palette_reduction = in.palette_reduction.value_or(true);
  o.grayscale_reduction = in.grayscale_reduction.value_or(true);
  o.idat_recoding = in.idat_recoding.value_or(true);
  using Mode = optimise::ChunkStripping::Mode;
  // Three states in one optional: unset gives Safe, true gives All and false gives None.
  o.strip.mode = !in.strip ? Mode::Safe : (*in.strip ? Mode::All : Mode::None);
  return o;
}

Result<std::vector<uint8_t>> lossless_compress_png(std::span<const uint8_t> input,
                                                   const PNGLosslessOptions& options) {
  auto out = optimise::optimise_png_in_memory(input, optimiser_options_for(options));
  if (!out.ok()) {
    return fail(make_core_error(Status::InvalidArg,
                                "Optimize failed " + optimise::optimiser_error_text(out.error())));
  }
  return std::move(out).value();
}

}  // namespace imgbind::png
