#include "png/quantise/quant_threads.h"

#include <algorithm>

// The OpenMP runtime's interface, bound weakly: present when the quantiser library brought
// a runtime into the process, and then resolved to that very runtime.
extern "C" {
__attribute__((weak)) int omp_get_max_threads();
__attribute__((weak)) void omp_set_num_threads(int);
}

namespace imgbind::png::quantise {

namespace {

// Below this many pixels a second thread saves less than it costs; beyond two, the
// library's serial steps leave the extra threads mostly idle.
constexpr uint64_t kTeamPixels = uint64_t(1) << 20;
constexpr int kMaxTeam = 2;

}  // namespace

int QuantThreads::team_for(uint64_t pixels, int allowed) {
  if (pixels < kTeamPixels) return 1;
  return std::clamp(allowed, 1, kMaxTeam);
}

QuantThreads::QuantThreads(uint64_t pixels) {
  if (omp_get_max_threads == nullptr || omp_set_num_threads == nullptr) return;
  previous_ = omp_get_max_threads();
  omp_set_num_threads(team_for(pixels, previous_));
}

QuantThreads::~QuantThreads() {
  if (previous_ > 0) omp_set_num_threads(previous_);
}

}  // namespace imgbind::png::quantise
