/*
 * Carries encoded bytes from whichever allocator made them to their receiver without copying, and
 * pairs each buffer with the function that can free it. The kind tag decides which fields are live
 * and which deallocator applies. Ownership leaves through a move, take_bytes or release; whatever
 * remains is freed by reset, which the destructor also calls.
 */
#include "codec/encoded_output.h"

#include <avif/avif.h>
#include <webp/types.h>

#include <new>
#include <utility>

namespace imgbind::codec {

namespace {

void free_webp(void*, uint8_t* data) { WebPFree(data); }

// Only the data pointer was kept, so a struct is rebuilt around it for avifRWDataFree, which frees
// by pointer and does not need the size.
void free_avif(void*, uint8_t* data) {
  avifRWData raw{data, 0};
  avifRWDataFree(&raw);
}

// The bytes belong to the vector, so deleting the holder frees them and the data pointer is
// ignored.
void free_vector(void* context, uint8_t*) { delete static_cast<std::vector<uint8_t>*>(context); }

void free_samples(void* context, uint8_t*) { delete static_cast<DecodedImage*>(context); }

}  // namespace

EncodedOutput EncodedOutput::owned(std::vector<uint8_t> bytes) noexcept {
  EncodedOutput out;
  out.owned_ = std::move(bytes);
  return out;
}

EncodedOutput EncodedOutput::from_webp(uint8_t* data, size_t size) noexcept {
  EncodedOutput out;
  out.kind_ = Kind::WebpBytes;
  out.lib_data_ = data;
  out.lib_size_ = data == nullptr ? 0 : size;
  return out;
}

// Copies the pointer out of a const struct, which still points at the buffer afterwards; the
// caller must not free it too.
EncodedOutput EncodedOutput::from_avif(const avifRWData& data) noexcept {
  EncodedOutput out;
  out.kind_ = Kind::AvifBytes;
  out.lib_data_ = data.data;
  out.lib_size_ = data.data == nullptr ? 0 : data.size;
  return out;
}

std::optional<EncodedOutput> EncodedOutput::from_samples(DecodedImage&& image) noexcept {
  // If the allocation fails, the move constructor never runs, which leaves the argument intact.
  auto* holder = new (std::nothrow) DecodedImage(std::move(image));
  if (holder == nullptr) return std::nullopt;
  EncodedOutput out;
  out.kind_ = Kind::ImageSamples;
  out.samples_ = holder;
  out.lib_data_ = static_cast<uint8_t*>(const_cast<void*>(holder->data()));
  out.lib_size_ = holder->byte_size();
  return out;
}

EncodedOutput& EncodedOutput::operator=(EncodedOutput&& other) noexcept {
  // Without this test, self-assignment would free the very buffer it is about to take.
  if (this != &other) {
    reset();
    kind_ = other.kind_;
    owned_ = std::move(other.owned_);
    lib_data_ = std::exchange(other.lib_data_, nullptr);
    lib_size_ = std::exchange(other.lib_size_, 0);
    samples_ = std::exchange(other.samples_, nullptr);
    other.kind_ = Kind::OwnedBytes;
  }
  return *this;
}

std::vector<uint8_t> EncodedOutput::take_bytes() noexcept {
  if (kind_ != Kind::OwnedBytes) return {};
  return std::exchange(owned_, {});
}

std::optional<EncodedOutput::Released> EncodedOutput::release() noexcept {
  Released out;
  switch (kind_) {
    case Kind::OwnedBytes: {
      // The holder is allocated empty before anything moves, so a failure returns with owned_
      // still complete.
      auto* holder = new (std::nothrow) std::vector<uint8_t>();
      if (holder == nullptr) return std::nullopt;
      *holder = std::move(owned_);
      owned_ = std::vector<uint8_t>();
      out = {holder->data(), holder->size(), free_vector, holder};
      break;
    }
    case Kind::WebpBytes:
      out = {lib_data_, lib_size_, free_webp, nullptr};
      break;
    case Kind::AvifBytes:
      out = {lib_data_, lib_size_, free_avif, nullptr};
      break;
    case Kind::ImageSamples:
      out = {lib_data_, lib_size_, free_samples, samples_};
      break;
  }
  // Clearing the fields stops the destructor from freeing what the receiver now owns.
  kind_ = Kind::OwnedBytes;
  lib_data_ = nullptr;
  lib_size_ = 0;
  samples_ = nullptr;
  return out;
}

void EncodedOutput::reset() noexcept {
  if (lib_data_ != nullptr) {
    if (kind_ == Kind::WebpBytes) free_webp(nullptr, lib_data_);
    if (kind_ == Kind::AvifBytes) free_avif(nullptr, lib_data_);
  }
  // For image samples lib_data_ points into this holder, so the buffer is freed here and not by
  // the branches above. For the other kinds the pointer is null and the delete does nothing.
  delete samples_;
  samples_ = nullptr;
  kind_ = Kind::OwnedBytes;
  lib_data_ = nullptr;
  lib_size_ = 0;
  owned_ = std::vector<uint8_t>();
}

}  // namespace imgbind::codec
