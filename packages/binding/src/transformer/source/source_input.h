#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace imgbind::transformer {

// The encoded bytes of a source or an overlay. How they are held (a JavaScript array,
// an owned copy) is the binding's business; decoders only read them.
class SourceInput {
 public:
  virtual ~SourceInput() = default;
  virtual std::span<const uint8_t> bytes() const = 0;
};

class OwnedSourceInput final : public SourceInput {
 public:
  explicit OwnedSourceInput(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  std::span<const uint8_t> bytes() const override { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace imgbind::transformer
