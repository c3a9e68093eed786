#pragma once

#include <memory>
#include <string>

namespace imgbind::transformer::svg {

// The catalogue that text layout consults. It holds no faces, so text finds no font and
// draws nothing; the renderer honours that by never handing text elements on.
struct FontCollection {
  std::string serif;
  std::string sans_serif;
  std::string cursive;
  std::string fantasy;
  std::string monospace;
};

std::shared_ptr<const FontCollection> create_font_collection();

// The process-wide catalogue, created once on first use; concurrent first callers wait.
std::shared_ptr<const FontCollection> shared_font_collection();

}  // namespace imgbind::transformer::svg
