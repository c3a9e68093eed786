#pragma once

#include <cstddef>
#include <string_view>

namespace imgbind::transformer::svg {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text);

// The number of characters (code points) in the first `byte_offset` bytes of `text`.
size_t utf8_char_count(std::string_view text, size_t byte_offset);

}  // namespace imgbind::transformer::svg
