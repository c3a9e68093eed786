#pragma once

namespace imgbind::transformer::svg {

// Routes the renderer's library warnings (GLib, librsvg, gdk-pixbuf, Pango) to nowhere,
// once per process: the module writes nothing to standard error.
void silence_renderer_logs();

}  // namespace imgbind::transformer::svg
