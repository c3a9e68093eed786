#pragma once

#include <string>

namespace imgbind::exif {

// The shortest digits that read back as the same value, laid out without an exponent and
// without a fraction for whole numbers: 72, 0.5, "inf", "NaN".
std::string shortest_text(double value);
std::string shortest_text(float value);

// Exactly `places` digits after the point, then zero-filled on the left to `width`
// characters (after the sign).
std::string fixed_text(double value, int places, int width = 0);

}  // namespace imgbind::exif
