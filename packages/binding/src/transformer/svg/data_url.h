#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace imgbind::transformer::svg {

// A `data:` URL taken apart: the media type in lower case without its parameters, and
// the payload decoded from base64 or percent-encoding.
struct DataUrl {
  std::string media_type;
  std::string bytes;
};

// Whether the value, after leading blanks, starts with `data:` (in any case).
bool is_data_url(std::string_view value);

// Absent when the value is no data URL or its payload does not decode, or when it would
// decode to more than `max_bytes`.
std::optional<DataUrl> parse_data_url(std::string_view value, size_t max_bytes);

// A base64 data URL of the given media type.
std::string make_data_url(std::string_view media_type, std::string_view bytes);

}  // namespace imgbind::transformer::svg
