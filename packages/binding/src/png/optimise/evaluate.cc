/*
 * Finds the cheapest pairing of image form and row filter by compressing each combination and
 * comparing sizes. `choose_encoding` lists the trials, runs them in parallel and then scans them
 * in order, keeping only sizes, so the winner has to be compressed again with `encode_image_data`.
 */
#include "png/optimise/evaluate.h"

#include <algorithm>
#include <limits>
#include <new>
#include <vector>

#include "common/worker_pool.h"
#include "png/optimise/deflate.h"
#include "png/optimise/filters.h"

namespace imgbind::png::optimise {

namespace {

// Trials running at once hold a filtered copy and its compressed form each.
constexpr uint64_t kTrialMemory = uint64_t(1) << 30;

uint64_t chunk_overhead(const Image& image) {
  uint64_t bytes = 0;
  const size_t plte = palette_payload(image).size(), trns = transparency_payload(image).size();
  // Each PNG chunk adds 12 bytes around its payload: length, type and CRC. A 16-colour PLTE thus
  // counts 48 + 12 = 60 bytes, and an empty payload counts nothing because no chunk is needed.
  if (plte) bytes += plte + 12;
  if (trns) bytes += trns + 12;
  return bytes;
}

struct Trial {
  size_t candidate = 0;
  PngRowFilter filter = PngRowFilter::None;
  std::optional<OptResult<size_t>> size;
};

void run_trial(Trial& t, const Image& image, int level, const Deadline& deadline) {
  // Checked only before a trial starts; one already running is not interrupted when the deadline
  // passes.
  if (deadline && std::chrono::steady_clock::now() >= *deadline) {
    t.size.emplace(opt_fail(OptimiserErrorKind::TimedOut));
    return;
  }
  try {
    auto filtered = filter_image(image, t.filter);
    if (!filtered.ok()) {
      t.size.emplace(filtered.take_failure());
      return;
    }
    t.size.emplace(zlib_compressed_size(filtered.value(), level));
  } catch (const std::bad_alloc&) {
    t.size.emplace(out_of_memory());
  }
}

unsigned parallel_limit(std::span<const Image* const> candidates) {
  // Starting at 1 keeps the division below from dividing by zero.
  uint64_t largest = 1;
  for (const Image* c : candidates) largest = std::max(largest, c->row_bytes * c->header.height);
  // Three times the raw size is allowed per trial: for a 100 MiB image 1 GiB holds 3 at once. An
  // image too large even for one gives 0, which the clamp raises to 1.
  const uint64_t fits = kTrialMemory / (largest * 3);
  return unsigned(std::clamp<uint64_t>(fits, 1, WorkerPool::shared().concurrency()));
}

}  // namespace

OptResult<Choice> choose_encoding(std::span<const Image* const> candidates,
                                  const RowFilterSet& filters, int level, Deadline deadline) {
  // With a single combination there is nothing to compare, so no trial runs and the deadline isn't
  // looked at.
  if (candidates.size() == 1 && filters.size() == 1) return Choice{0, *filters.begin()};
  std::vector<Trial> trials;
  for (size_t c = 0; c < candidates.size(); ++c) {
    for (PngRowFilter f : filters) trials.push_back({c, f, std::nullopt});
  }
  // Each index writes only its own Trial, so no lock is needed.
  WorkerPool::shared().parallel_for(trials.size(), parallel_limit(candidates), [&](size_t i) {
    run_trial(trials[i], *candidates[trials[i].candidate], level, deadline);
  });
  std::optional<Choice> best;
  uint64_t best_size = std::numeric_limits<uint64_t>::max();
  for (Trial& t : trials) {
    // One failed or timed-out trial fails the whole choice, even if others succeeded.
    if (!t.size->ok()) return t.size->take_failure();
    const uint64_t total = t.size->value() + chunk_overhead(*candidates[t.candidate]);
    // The strict comparison lets the earlier trial win a tie, so the order of candidates and
    // filters matters and the result doesn't depend on which thread finishes first.
    if (total < best_size) {
      best_size = total;
      best = Choice{t.candidate, t.filter};
    }
  }
  // Needs at least one candidate and one filter, since `best` is set only by a trial.
  return *best;
}

OptResult<std::vector<uint8_t>> encode_image_data(const Image& image, PngRowFilter filter,
                                                  int level) {
  IMGBIND_ASSIGN_OR_RETURN(SampleVec<uint8_t> filtered, filter_image(image, filter));
  return zlib_compress(filtered, level);
}

}  // namespace imgbind::png::optimise
