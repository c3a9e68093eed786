/*
 * Chooses between borrowing and owning the input, then checks the encoding. Text that was not gzip
 * still points into `bytes`, so the caller must keep them alive.
 */
#include "transformer/svg/svg_text.h"

#include "transformer/svg/gzip_input.h"
#include "transformer/svg/utf8.h"

namespace imgbind::transformer::svg {

Result<SvgText, SvgError> svg_text_from_bytes(std::span<const uint8_t> bytes) {
  SvgText text(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (is_gzip(bytes)) {
    IMGBIND_ASSIGN_OR_RETURN(std::string inflated, inflate_gzip(bytes));
    text = SvgText(std::move(inflated));
  }
  if (!is_valid_utf8(text.view())) return fail(SvgError{SvgErrorKind::NotUtf8, {}});
  return text;
}

}  // namespace imgbind::transformer::svg
