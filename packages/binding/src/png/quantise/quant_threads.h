#pragma once

#include <cstdint>

namespace imgbind::png::quantise {

// Bounds the OpenMP team that the quantiser library starts from the calling thread, for
// as long as the object lives. Left alone, the library runs a thread per processor for
// any image, and the idle members of that team spin between its short parallel steps,
// which is most of the CPU time a small image costs. Small images run on the calling
// thread alone, large ones with a small team. The thread's setting is restored at the
// end. Without an OpenMP runtime in the process this does nothing.
class QuantThreads {
 public:
  explicit QuantThreads(uint64_t pixels);
  ~QuantThreads();
  QuantThreads(const QuantThreads&) = delete;
  QuantThreads& operator=(const QuantThreads&) = delete;

  // The team for an image of `pixels` when the thread's setting allows `allowed`.
  static int team_for(uint64_t pixels, int allowed);

 private:
  int previous_ = 0;  // the thread's setting before, 0 without a runtime
};

}  // namespace imgbind::png::quantise
