#include "transformer/svg/no_system_fonts.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

namespace imgbind::transformer::svg {

namespace {

// One configuration for every thread's font map, made here and never loaded from the
// system's files; kept until the process ends, like the font catalogue.
FcConfig* empty_font_configuration() {
  static FcConfig* const config = FcConfigCreate();
  return config;
}

}  // namespace

void use_no_system_fonts() {
  // The default font map is per thread, so is the flag.
  thread_local bool done = false;
  if (done) return;
  done = true;
  FcConfig* config = empty_font_configuration();
  PangoFontMap* map = pango_cairo_font_map_get_default();
  if (config == nullptr || map == nullptr || !PANGO_IS_FC_FONT_MAP(map)) return;
  pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map), config);
}

}  // namespace imgbind::transformer::svg
