/*
 * Reports an image's size, format, colour type and EXIF fields from its source's decode cache,
 * decoding first when needed.
 */
#include "transformer/metadata/metadata.h"

#include "transformer/source/decode_source.h"

namespace imgbind::transformer {

namespace {

// Changes only A to Z and ignores the locale; other bytes pass through.
std::string lower_ascii(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

Result<Metadata> compute_metadata(ImageSource& source, bool with_exif) {
  // Must come first, as it fills the cache fields read below.
  IMGBIND_ASSIGN_OR_RETURN(const DecodedImage* image,
                           decode_source(source.input->bytes(), source.cache, with_exif));
  Metadata out;
  out.width = image->width;
  out.height = image->height;
  out.format = lower_ascii(image_format_name(source.cache.format));
  out.color_type = source.cache.decoded_color;
  // The EXIF fields can still be filled by another caller: copy them under the lock.
  std::lock_guard guard(source.cache.lock);
  // Copied even when with_exif is false, so fields read by an earlier call still appear.
  if (!source.cache.exif.empty()) out.exif = source.cache.exif;
  if (source.cache.orientation) out.orientation = *source.cache.orientation;
  return out;
}

}  // namespace imgbind::transformer
