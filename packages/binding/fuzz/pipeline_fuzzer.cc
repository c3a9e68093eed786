/*
 * Runs each input as one whole request on its own source.
 */
#include "entry_points.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  imgbind::fuzz::run_pipeline_request({data, size});
  return 0;
}
