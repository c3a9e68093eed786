#pragma once

#include <utility>

namespace imgbind::codec::png {

namespace detail {

template <class Fn, unsigned... B>
bool for_pixel_distance(unsigned bytes, Fn& fn, std::integer_sequence<unsigned, B...>) {
  return ((bytes == B && (fn.template operator()<B>(), true)) || ...);
}

}  // namespace detail

// Calls fn.template operator()<B>() with B = `bytes`, the filters' distance to the left
// pixel (1, 2, 3, 4, 6 or 8), so that each distance has loops of its own that the
// compiler can vectorise; false for any other distance.
template <class Fn>
bool for_pixel_distance(unsigned bytes, Fn&& fn) {
  return detail::for_pixel_distance(bytes, fn, std::integer_sequence<unsigned, 1, 2, 3, 4, 6, 8>{});
}

}  // namespace imgbind::codec::png
