#pragma once

#include "common/result.h"
#include "transformer/encode/encode_step.h"
#include "transformer/encode/output_format.h"
#include "transformer/request/transform_args.h"
#include "transformer/source/image_source.h"

namespace imgbind::transformer {

// One output request: the decode, the recorded operations (run_pipeline_phases), then
// the encode. Raw pixels of an image that a phase made are that image's own samples;
// only the cached image is copied.
Result<EncodedOutput> run_pipeline(ImageSource& source, const TransformArgs& args,
                                   const OutputFormat& format);

}  // namespace imgbind::transformer
