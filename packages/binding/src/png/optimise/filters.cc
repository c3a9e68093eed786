/*
 * Turns the packed rows of an image into filtered PNG rows, each led by its filter type byte. A
 * plain strategy applies one filter throughout; the others run all five filters on each row and
 * let a `RowScorer` pick the output. Filters read the unfiltered rows of the image, so a row's
 * choice does not alter the input of the next, though `BruteScorer` also looks at the output
 * already written. Allocation failures travel as `std::bad_alloc` up to `filter_image`, which
 * turns them into an error result.
 */
#include "png/optimise/filters.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "codec/deflate.h"
#include "codec/png/filter.h"

namespace imgbind::png::optimise {

namespace {

// Scores a filtered row; the lowest wins.
class RowScorer {
 public:
  virtual ~RowScorer() = default;
  // Scores are compared only between the candidates of one row, so constant terms can be left out
  // and negative values are fine.
  virtual double score(const uint8_t* row, size_t n) = 0;
};

class MinSumScorer final : public RowScorer {
 public:
  double score(const uint8_t* row, size_t n) override {
    uint64_t sum = 0;
    // Bytes count as signed distances from zero: 255 is -1 and adds 1, while 128 adds 128.
    for (size_t i = 0; i < n; ++i) sum += uint64_t(std::abs(int(int8_t(row[i]))));
    return double(sum);
  }
};

// Entropy up to a constant: n·log n − Σ c·log c, with n the same for every candidate.
double negative_sum_c_log_c(const uint32_t* counts, size_t size) {
  double total = 0;
  for (size_t i = 0; i < size; ++i) {
    // Counts of 0 and 1 add nothing, and log2(0) must be avoided. Four equal bytes score -(4 * 2)
    // = -8 and two pairs of equal bytes -(2 + 2) = -4, so the more uniform row wins.
    if (counts[i] > 1) total -= double(counts[i]) * std::log2(double(counts[i]));
  }
  return total;
}

class EntropyScorer final : public RowScorer {
 public:
  double score(const uint8_t* row, size_t n) override {
    uint32_t counts[256] = {};
    for (size_t i = 0; i < n; ++i) counts[row[i]] += 1;
    return negative_sum_c_log_c(counts, 256);
  }
};

// Byte pairs counted in a table that is cleared only where it was touched.
class PairCounts {
 public:
  PairCounts() : counts_(65536, 0) {}

  template <class Fn>
  void count(const uint8_t* row, size_t n, Fn&& per_new_pair) {
    for (size_t i = 1; i < n; ++i) {
      const uint16_t pair = uint16_t(row[i - 1] << 8 | row[i]);
      // The first sighting of a pair records it for `clear()` and runs the callback. A row of n
      // bytes has n - 1 pairs, so with one-byte rows all filters score 0.
      if (counts_[pair]++ == 0) {
        touched_.push_back(pair);
        per_new_pair();
      }
    }
  }
  double negative_sum_c_log_c() const {
    double total = 0;
    for (uint16_t p : touched_) {
      if (counts_[p] > 1) total -= double(counts_[p]) * std::log2(double(counts_[p]));
    }
    return total;
  }
  // Must run after each row, or its counts leak into the next score. A row of n bytes touches at
  // most n - 1 of the 65536 counters, so narrow rows are cheap to reset.
  void clear() {
    for (uint16_t p : touched_) counts_[p] = 0;
    touched_.clear();
  }

 private:
  std::vector<uint32_t> counts_;
  std::vector<uint16_t> touched_;
};

class BigramsScorer final : public RowScorer {
 public:
  double score(const uint8_t* row, size_t n) override {
    uint64_t distinct = 0;
    pairs_.count(row, n, [&] { ++distinct; });
    pairs_.clear();
    return double(distinct);
  }

 private:
  PairCounts pairs_;
};

class BigEntScorer final : public RowScorer {
 public:
  double score(const uint8_t* row, size_t n) override {
    pairs_.count(row, n, [] {});
    const double s = pairs_.negative_sum_c_log_c();
    pairs_.clear();
    return s;
  }

 private:
  PairCounts pairs_;
};

codec::Deflater fastest_deflater() {
  auto deflater = codec::Deflater::create(1);
  // `BruteScorer` calls this from its constructor, which cannot return an error, so failure is
  // thrown and caught in `filter_image`.
  if (!deflater.ok()) throw std::bad_alloc();
  return std::move(deflater).value();
}

// Compresses the rows chosen just before together with the candidate, quickly.
class BruteScorer final : public RowScorer {
 public:
  static constexpr size_t kContextRows = 2;

  BruteScorer() : deflater_(fastest_deflater()) {}
  void set_context(const uint8_t* start, size_t n) { context_.assign(start, start + n); }
  double score(const uint8_t* row, size_t n) override {
    joined_.assign(context_.begin(), context_.end());
    joined_.insert(joined_.end(), row, row + n);
    out_.resize(deflater_.bound(codec::DeflateFormat::Raw, joined_.size()));
    return double(deflater_.compress(codec::DeflateFormat::Raw, joined_, out_));
  }

 private:
  codec::Deflater deflater_;
  std::vector<uint8_t> context_, joined_, out_;
};

std::unique_ptr<RowScorer> make_scorer(PngRowFilter strategy) {
  switch (strategy) {
    case PngRowFilter::MinSum:
      return std::make_unique<MinSumScorer>();
    case PngRowFilter::Entropy:
      return std::make_unique<EntropyScorer>();
    case PngRowFilter::Bigrams:
      return std::make_unique<BigramsScorer>();
    case PngRowFilter::BigEnt:
      return std::make_unique<BigEntScorer>();
    case PngRowFilter::Brute:
      return std::make_unique<BruteScorer>();
    default:
      return nullptr;
  }
}

// The filters at the image's pixel distance, and a zero row to stand above the first.
class RowFiltering {
 public:
  RowFiltering(const Image& image, codec::png::RowFilters filters)
      : image_(image), filters_(filters), zero_(image.row_bytes, 0) {}

  void filter(uint8_t type, uint64_t y, uint8_t* out) const {
    filters_[type](image_.row(y), y ? image_.row(y - 1) : zero_.data(), image_.row_bytes, out);
  }

 private:
  const Image& image_;
  codec::png::RowFilters filters_;
  std::vector<uint8_t> zero_;
};

void filter_fixed(const Image& image, const RowFiltering& rows, uint8_t type, uint8_t* out) {
  const size_t n = image.row_bytes;
  for (uint64_t y = 0; y < image.header.height; ++y, out += n + 1) {
    out[0] = type;
    rows.filter(type, y, out + 1);
  }
}

void filter_adaptive(const Image& image, const RowFiltering& rows, RowScorer& scorer,
                     BruteScorer* brute, uint8_t* out) {
  const size_t n = image.row_bytes;
  // All five results are kept, so the winner is copied instead of being filtered again.
  std::vector<uint8_t> trial(5 * n);
  for (uint64_t y = 0; y < image.header.height; ++y, out += n + 1) {
    if (brute) {
      // Row 0 has no context, row 1 has one row and later rows have two, filter bytes included,
      // taken from just before `out`.
      const size_t back = std::min<uint64_t>(y, BruteScorer::kContextRows) * (n + 1);
      brute->set_context(out - back, back);
    }
    uint8_t best = 0;
    double best_score = 0;
    for (uint8_t type = 0; type < 5; ++type) {
      uint8_t* t = trial.data() + type * n;
      rows.filter(type, y, t);
      const double s = scorer.score(t, n);
      // Filter 0 sets the starting score, because a preset 0 would beat the positive scores of
      // some scorers. On a tie the lower type stays.
      if (type == 0 || s < best_score) {
        best = type;
        best_score = s;
      }
    }
    out[0] = best;
    std::memcpy(out + 1, trial.data() + best * n, n);
  }
}

}  // namespace

OptResult<SampleVec<uint8_t>> filter_image(const Image& image, PngRowFilter strategy) {
  try {
    const auto filters = codec::png::row_filters(codec::png::filter_stride(image.header));
    if (!filters) return opt_fail(OptimiserErrorKind::InvalidData);
    const RowFiltering rows(image, *filters);
    SampleVec<uint8_t> out(image.header.height * (image.row_bytes + 1));
    std::unique_ptr<RowScorer> scorer = make_scorer(strategy);
    if (!scorer) {
      // The strategy's value is written as the filter type, so the five plain strategies must have
      // the PNG numbers 0 to 4.
      filter_fixed(image, rows, uint8_t(strategy), out.data());
    } else {
      auto* brute =
          strategy == PngRowFilter::Brute ? static_cast<BruteScorer*>(scorer.get()) : nullptr;
      filter_adaptive(image, rows, *scorer, brute, out.data());
    }
    return out;
  } catch (const std::bad_alloc&) {
    return out_of_memory();
  }
}

}  // namespace imgbind::png::optimise
