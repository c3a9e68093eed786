#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "common/result.h"

namespace imgbind::jpeg {

struct TranscodeState;

// The output of a lossless transcode. Its bytes live inside the library's buffer, which
// stays valid as long as both codec objects do; they are destroyed together with it.
class TranscodedJpeg {
 public:
  explicit TranscodedJpeg(std::unique_ptr<TranscodeState> state);
  TranscodedJpeg(TranscodedJpeg&&) noexcept;
  TranscodedJpeg& operator=(TranscodedJpeg&&) noexcept;
  ~TranscodedJpeg();

  uint8_t* data() const;
  size_t size() const;

  // Hands the codec objects and their bytes to the caller, to be freed later with
  // `free_transcoded(context)`.
  void* release();
  static void free_transcoded(void* context);

 private:
  std::unique_ptr<TranscodeState> state_;
};

// Recompresses a JPEG file without touching its DCT coefficients: only the entropy coding
// and the scan layout are redone. No marker of the input is kept. Failures are
// "Compress JPEG failed " followed by the library's message (status GenericFailure).
Result<TranscodedJpeg> transcode_jpeg_lossless(std::span<const uint8_t> input,
                                               std::optional<bool> optimize_scans);

}  // namespace imgbind::jpeg
