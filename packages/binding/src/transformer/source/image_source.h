#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "transformer/source/decode_cache.h"
#include "transformer/source/source_input.h"

namespace imgbind::transformer {

// Shared by a Transformer and every task started from it; the first decode fills the
// cache for all of them.
struct ImageSource {
  explicit ImageSource(std::shared_ptr<SourceInput> in) : input(std::move(in)) {}
  virtual ~ImageSource() = default;

  std::shared_ptr<SourceInput> input;
  DecodeCache cache;
};

// Lets the decoded image go at once when `holder` is the last count on its source: no one
// can read it any more, while the count itself waits for the JavaScript thread, which
// may be a while in getting to it.
inline void release_image_if_last(const std::shared_ptr<ImageSource>& holder) {
  // Counts are only taken from other holders, so a sole holder stays the sole one. The
  // fence orders the other holders' last reads before the release (their decrements
  // release).
  if (holder.use_count() != 1) return;
  std::atomic_thread_fence(std::memory_order_acquire);
  std::lock_guard guard(holder->cache.lock);
  holder->cache.image.reset();
}

}  // namespace imgbind::transformer
