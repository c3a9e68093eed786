#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/image.h"

struct avifRWData;

namespace imgbind::codec {

// The bytes of one encoded image on their way to JavaScript: an owned vector, the samples
// of a finished image, or a buffer that libwebp or libavif allocated. Move-only; frees
// what it still holds.
class EncodedOutput {
 public:
  enum class Kind : uint8_t { OwnedBytes, WebpBytes, AvifBytes, ImageSamples };

  using FreeFn = void (*)(void* context, uint8_t* data);
  // Bytes handed over: whoever receives them calls free_fn(context, data) exactly once.
  struct Released {
    uint8_t* data = nullptr;
    size_t size = 0;
    FreeFn free_fn = nullptr;
    void* context = nullptr;
  };

  EncodedOutput() = default;
  static EncodedOutput owned(std::vector<uint8_t> bytes) noexcept;
  // Takes over the result of a libwebp one-call encoder; null data when libwebp failed.
  static EncodedOutput from_webp(uint8_t* data, size_t size) noexcept;
  // Takes over what avifEncoderWrite filled in.
  static EncodedOutput from_avif(const avifRWData& data) noexcept;
  // Takes over the sample buffer of an image with at least one byte, whatever its sample
  // type; nothing when its small holder cannot be allocated (`image` is then untouched).
  static std::optional<EncodedOutput> from_samples(DecodedImage&& image) noexcept;

  EncodedOutput(EncodedOutput&& other) noexcept { *this = std::move(other); }
  EncodedOutput& operator=(EncodedOutput&& other) noexcept;
  EncodedOutput(const EncodedOutput&) = delete;
  EncodedOutput& operator=(const EncodedOutput&) = delete;
  ~EncodedOutput() { reset(); }

  Kind kind() const { return kind_; }
  const uint8_t* data() const { return kind_ == Kind::OwnedBytes ? owned_.data() : lib_data_; }
  size_t size() const { return kind_ == Kind::OwnedBytes ? owned_.size() : lib_size_; }

  // Owned bytes only: moves the vector out, leaving this output empty.
  std::vector<uint8_t> take_bytes() noexcept;
  // Hands every kind over, leaving this output empty. Empty only when the small holder
  // of an owned vector cannot be allocated; the output then keeps its bytes.
  std::optional<Released> release() noexcept;

 private:
  void reset() noexcept;

  Kind kind_ = Kind::OwnedBytes;
  std::vector<uint8_t> owned_;
  uint8_t* lib_data_ = nullptr;
  size_t lib_size_ = 0;
  DecodedImage* samples_ = nullptr;  // the holder of ImageSamples' bytes
};

}  // namespace imgbind::codec
