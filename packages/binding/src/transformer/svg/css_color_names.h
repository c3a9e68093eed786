#pragma once

#include <optional>
#include <string_view>

#include "transformer/svg/css_color.h"

namespace imgbind::transformer::svg {

// The CSS named colours and `transparent`, by lower-case name.
std::optional<Rgba8> named_color(std::string_view lower_name);

}  // namespace imgbind::transformer::svg
