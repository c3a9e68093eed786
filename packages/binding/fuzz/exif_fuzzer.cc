// Feeds arbitrary bytes to the EXIF directory walk and makes every entry's text, then
// reads the same bytes as a JPEG or TIFF input.

#include "entry_points.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  imgbind::fuzz::run_exif({data, size});
  return 0;
}
