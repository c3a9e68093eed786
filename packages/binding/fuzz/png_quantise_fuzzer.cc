/*
 * Feeds each input to the quantiser, which reads the PNG itself.
 */
#include "entry_points.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  imgbind::fuzz::run_png_quantise({data, size});
  return 0;
}
