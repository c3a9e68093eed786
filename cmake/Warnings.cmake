# Pixel arithmetic must give the same bytes on every target: no fused multiply-add
# (AArch64 compilers fuse by default) and no fast-math reassociation.
add_compile_options(-ffp-contract=off -fno-fast-math)
set(IMGBIND_WARNINGS -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)
# Our own code hides every symbol; only the Node-API entry points are made visible.
set(CMAKE_C_VISIBILITY_PRESET hidden)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
