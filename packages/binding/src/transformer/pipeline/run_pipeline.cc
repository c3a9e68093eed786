/*
 * Runs the phases and encodes their result, moving the samples out instead when raw pixels are
 * wanted.
 */
#include "transformer/pipeline/run_pipeline.h"

#include <utility>
#include <variant>

#include "transformer/pipeline/run_phases.h"

namespace imgbind::transformer {

Result<EncodedOutput> run_pipeline(ImageSource& source, const TransformArgs& args,
                                   const OutputFormat& format) {
  IMGBIND_ASSIGN_OR_RETURN(WorkingImage image, run_pipeline_phases(source, args));
  if (std::holds_alternative<output::RawPixels>(format)) {
    // Yields nothing while the image is still borrowed; encode_output then handles it.
    if (auto owned = image.take_owned()) return raw_pixels_of(std::move(*owned));
  }
  return encode_output(image.view(), format);
}

}  // namespace imgbind::transformer
