find_package(PkgConfig REQUIRED)
pkg_check_modules(WEBP REQUIRED IMPORTED_TARGET libwebp)
pkg_check_modules(WEBPDEMUX REQUIRED IMPORTED_TARGET libwebpdemux)
pkg_check_modules(AVIF REQUIRED IMPORTED_TARGET libavif)
pkg_check_modules(DEFLATE REQUIRED IMPORTED_TARGET libdeflate)
pkg_check_modules(IMAGEQUANT REQUIRED IMPORTED_TARGET imagequant)
pkg_check_modules(TIFF REQUIRED IMPORTED_TARGET libtiff-4)
# SVG: librsvg draws with cairo; libxml2 reads the document first (see transformer/svg).
pkg_check_modules(RSVG REQUIRED IMPORTED_TARGET librsvg-2.0)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
pkg_check_modules(LIBXML REQUIRED IMPORTED_TARGET libxml-2.0)
# The font map that librsvg lays text out with gets a configuration without fonts.
pkg_check_modules(PANGOFC REQUIRED IMPORTED_TARGET pangocairo pangoft2 fontconfig)

# Node-API headers come from the pinned npm package, never from a download at build time.
find_path(NODE_API_INCLUDE_DIR node_api.h
  PATHS ${CMAKE_SOURCE_DIR}/node_modules/node-api-headers/include NO_DEFAULT_PATH REQUIRED)

include(Mozjpeg)

if(IMGBIND_TESTS)
  # Test-only: an independent PNG decoder to check our PNG decoder and encoders against.
  # Never linked into the module.
  pkg_check_modules(PNG16 REQUIRED IMPORTED_TARGET libpng16)
endif()
