#pragma once

#include <cstdint>
#include <iterator>
#include <string_view>

namespace imgbind {

// One named value of an enum that JavaScript sees.
struct EnumEntry {
  const char* name;  // a literal: Node-API takes NUL-terminated names
  int32_t value;
};

// The values an enum reader accepts: every number from min to max.
struct EnumRange {
  std::string_view name;
  int32_t min;
  int32_t max;
};

// Specialised by IMGBIND_DEFINE_ENUM: the enum's JavaScript name and its values in order.
template <class E>
struct EnumTable;

template <class E>
constexpr EnumRange enum_range() {
  EnumRange range{EnumTable<E>::name, EnumTable<E>::entries[0].value,
                  EnumTable<E>::entries[0].value};
  for (const EnumEntry& entry : EnumTable<E>::entries) {
    if (entry.value < range.min) range.min = entry.value;
    if (entry.value > range.max) range.max = entry.value;
  }
  return range;
}

// Readers check a range, which is exact only when the values leave no gap.
template <class E>
constexpr bool enum_values_contiguous() {
  constexpr EnumRange range = enum_range<E>();
  return range.max - range.min + 1 == static_cast<int32_t>(std::size(EnumTable<E>::entries));
}

}  // namespace imgbind

#define IMGBIND_ENUM_MEMBER(member, number) member = number,
#define IMGBIND_ENUM_ENTRY(member, number) ::imgbind::EnumEntry{#member, number},

// Defines `enum class Enum` and its EnumTable from one list `LIST(X)` of X(member, number):
// the C++ values, the JavaScript object and the readers' range come from that one list.
// Use inside namespace imgbind.
#define IMGBIND_DEFINE_ENUM(Enum, js_name, LIST)                       \
  enum class Enum : uint8_t { LIST(IMGBIND_ENUM_MEMBER) };             \
  template <>                                                          \
  struct EnumTable<Enum> {                                             \
    static constexpr std::string_view name = js_name;                  \
    static constexpr EnumEntry entries[] = {LIST(IMGBIND_ENUM_ENTRY)}; \
  };                                                                   \
  static_assert(enum_values_contiguous<Enum>(), #Enum " must have no gap in its values")
