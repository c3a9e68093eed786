#pragma once

namespace imgbind::transformer::svg {

// Gives the calling thread's text font map (the one the renderer lays text out with) a
// font configuration that holds no fonts, so that no text draws and no font file is
// opened, whatever reaches the renderer. Runs once per thread.
void use_no_system_fonts();

}  // namespace imgbind::transformer::svg
