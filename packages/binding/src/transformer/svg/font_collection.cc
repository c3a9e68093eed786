#include "transformer/svg/font_collection.h"

namespace imgbind::transformer::svg {

std::shared_ptr<const FontCollection> create_font_collection() {
  auto fonts = std::make_shared<FontCollection>();
  fonts->serif = "Times New Roman";
  fonts->sans_serif = "Arial";
  fonts->cursive = "Comic Sans MS";
  fonts->fantasy = "Impact";
  fonts->monospace = "Courier New";
  return fonts;
}

std::shared_ptr<const FontCollection> shared_font_collection() {
  // A function-local static is initialised exactly once, other threads waiting for it.
  static const std::shared_ptr<const FontCollection> fonts = create_font_collection();
  return fonts;
}

}  // namespace imgbind::transformer::svg
