/*
 * Fills the ordered filter lists and the default options. The constructor and
 * collect_row_filter_set both go through insert, which is what keeps a filter from being tried
 * twice.
 */
#include "png/optimise/options.h"

#include <algorithm>

namespace imgbind::png::optimise {

RowFilterSet::RowFilterSet(std::initializer_list<PngRowFilter> filters) {
  reserve(filters.size());
  for (PngRowFilter f : filters) insert(f);
}

// A repeat is dropped and the first place counts: Sub, None, Sub leaves Sub, None.
void RowFilterSet::insert(PngRowFilter filter) {
  if (std::find(filters_.begin(), filters_.end(), filter) == filters_.end()) {
    filters_.push_back(filter);
  }
}

RowFilterSet default_row_filter_set() {
  return {PngRowFilter::None, PngRowFilter::Sub, PngRowFilter::Up, PngRowFilter::Average,
          PngRowFilter::Paeth};
}

RowFilterSet collect_row_filter_set(std::span<const PngRowFilter> filters) {
  RowFilterSet set;
  for (PngRowFilter f : filters) set.insert(f);
  return set;
}

PngOptimiserOptions make_default_optimiser_options() {
  PngOptimiserOptions options;
  options.filters = {PngRowFilter::None, PngRowFilter::Sub, PngRowFilter::Entropy,
                     PngRowFilter::Bigrams};
  return options;
}

}  // namespace imgbind::png::optimise
