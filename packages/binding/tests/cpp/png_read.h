/*
 * Reads a PNG held in memory through libpng and copies out its header, palette, alpha and rows as
 * stored. read_png sets up the callbacks and calls read_body; a libpng error jumps back into
 * read_png, which frees the structs on either path.
 */
#pragma once

// libpng as an independent reader of what the PNG writer makes (test-only dependency).

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

namespace imgbind::testing {

// What libpng reads back, without any transformation: 16-bit rows stay big-endian.
struct PngRead {
  // True only when libpng finished and used up every byte. When false, the other fields may hold
  // whatever was read before the error.
  bool ok = false;
  uint32_t width = 0;
  uint32_t height = 0;
  int bit_depth = 0;
  int color_type = -1;
  std::vector<uint8_t> rows;
  std::vector<uint8_t> palette;
  std::vector<uint8_t> alpha;
};

// Borrows the file bytes; the offset also tells read_png whether anything was left over.
struct PngSource {
  const std::vector<uint8_t>* bytes;
  size_t offset;
};

inline void read_from(png_structp png, png_bytep out, png_size_t n) {
  auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
  // png_error does not return, so the copy below never runs past the end.
  if (src->offset + n > src->bytes->size()) png_error(png, "read past end");
  std::memcpy(out, src->bytes->data() + src->offset, n);
  src->offset += n;
}

inline void on_png_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
inline void on_png_warning(png_structp, png_const_charp) {}

// Holds only plain locals, because the longjmp on an error runs no destructors here; the vectors
// belong to the caller.
inline void read_body(png_structp png, png_infop info, PngRead& out) {
  png_read_info(png, info);
  out.width = png_get_image_width(png, info);
  out.height = png_get_image_height(png, info);
  out.bit_depth = png_get_bit_depth(png, info);
  out.color_type = png_get_color_type(png, info);
  png_colorp plte = nullptr;
  int entries = 0;
  if (png_get_PLTE(png, info, &plte, &entries) != 0) {
    for (int i = 0; i < entries; ++i) {
      out.palette.insert(out.palette.end(), {plte[i].red, plte[i].green, plte[i].blue});
    }
  }
  png_bytep trans = nullptr;
  int count = 0;
  if (png_get_tRNS(png, info, &trans, &count, nullptr) != 0) {
    out.alpha.assign(trans, trans + count);
  }
  // Rows are packed: 13 pixels of 4 bits take 7 bytes.
  const size_t stride = png_get_rowbytes(png, info);
  out.rows.resize(stride * out.height);
  for (uint32_t y = 0; y < out.height; ++y)
    png_read_row(png, out.rows.data() + y * stride, nullptr);
  // Reads on through IEND, without which the offset could not reach the file's end.
  png_read_end(png, nullptr);
}

inline PngRead read_png(const std::vector<uint8_t>& bytes) {
  PngRead out;
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, on_png_error, on_png_warning);
  png_infop info = png_create_info_struct(png);
  PngSource src{&bytes, 0};
  png_set_read_fn(png, &src, read_from);
  if (setjmp(png_jmpbuf(png)) == 0) {
    read_body(png, info, out);
    out.ok = src.offset == bytes.size();
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return out;
}

}  // namespace imgbind::testing
