#include "transformer/svg/no_system_fonts.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

namespace imgbind::transformer::svg {

void use_no_system_fonts() {
  // The default font map is per thread, so is the flag.
  thread_local bool done = false;
  if (done) return;
  done = true;
  PangoFontMap* map = pango_cairo_font_map_get_default();
  if (map == nullptr || !PANGO_IS_FC_FONT_MAP(map)) return;
  // A configuration made here, never loaded from the system's files.
  FcConfig* config = FcConfigCreate();
  if (config == nullptr) return;
  pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map), config);
  FcConfigDestroy(config);
}

}  // namespace imgbind::transformer::svg
