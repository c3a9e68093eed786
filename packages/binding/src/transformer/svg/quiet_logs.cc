/*
 * Installs an empty log handler for a fixed list of log domains; the function-local static makes
 * repeated or concurrent calls install it once.
 */
#include "transformer/svg/quiet_logs.h"

#include <glib.h>

namespace imgbind::transformer::svg {

namespace {

void drop_message(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

}  // namespace

void silence_renderer_logs() {
  static const bool done = [] {
    constexpr const char* kDomains[] = {"librsvg",      "Rsvg",     "GdkPixbuf", "GLib",
                                        "GLib-GObject", "GLib-GIO", "Pango",     "cairo"};
    // GLib matches handlers on these flags too; without them fatal or recursive messages would go
    // to the default handler.
    const auto levels =
        static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION);
    for (const char* domain : kDomains) g_log_set_handler(domain, levels, drop_message, nullptr);
    return true;
  }();
  (void)done;
}

}  // namespace imgbind::transformer::svg
