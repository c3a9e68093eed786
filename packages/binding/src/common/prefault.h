#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

namespace imgbind {

// Puts in place, in one call, the pages of a large buffer that is about to be written in
// full. A fresh 36 MB frame otherwise takes some 9000 page faults one by one, which costs
// about half as much again. Only a hint: where the system cannot do it, nothing happens.
void prefault_for_writing(void* data, size_t bytes) noexcept;

// A new vector of `Vec` holding `bytes`, its pages put in place before the copy. Throws
// std::bad_alloc as the vector's own constructor would.
template <class Vec>
Vec prefaulted_copy(std::span<const uint8_t> bytes) {
  Vec out;
  out.reserve(bytes.size());
  prefault_for_writing(out.data(), bytes.size());
  out.assign(bytes.begin(), bytes.end());
  return out;
}

// For a buffer written front to back by a decoder that may stop early on a damaged file:
// its pages are put in place a few MiB ahead of the writer, never all at once, so a small
// file that only claims a large image commits no more memory than it fills. Trivially
// destructible, so a longjmp out of a library call may skip it.
class PrefaultAhead {
 public:
  PrefaultAhead(uint8_t* data, size_t bytes) : data_(data), bytes_(bytes) {}

  // Call before writing the bytes below `end`.
  void before_writing(size_t end) noexcept {
    if (end <= done_) return;
    const size_t next = std::min(bytes_, std::max(end, done_ + kStepBytes));
    prefault_for_writing(data_ + done_, next - done_);
    done_ = next;
  }

 private:
  static constexpr size_t kStepBytes = size_t{4} << 20;

  uint8_t* data_;
  size_t bytes_;
  size_t done_ = 0;
};

}  // namespace imgbind
