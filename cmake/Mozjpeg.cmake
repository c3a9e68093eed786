# mozjpeg is the module's only libjpeg (decoding, encoding and lossless transcoding).
# Debian has no package of it; its C source comes from the mozjpeg npm package, is checked
# against a pinned hash and built once with its autotools into a cache outside the build
# tree, so a rebuild or a second build tree reuses it; each target and each of the
# sanitizer and fuzz flavours keeps a copy of its own.
set(MOZJPEG_TARBALL ${CMAKE_SOURCE_DIR}/node_modules/mozjpeg/vendor/source/mozjpeg.tar.gz)
set(MOZJPEG_SHA256 8aecc1ecad447a73ae01b9a546e99142345e5a92838d84af425f2b19202e7b73)
string(SUBSTRING ${MOZJPEG_SHA256} 0 12 _mozjpeg_tag)
# No fused multiply-add, like our own code: the float paths stay unreached and exact.
set(_mozjpeg_cflags "-O2 -fPIC -fvisibility=hidden -ffp-contract=off")
set(_mozjpeg_flavour "")
if(IMGBIND_SANITIZE)
  # Instrumented like the module, so that a bad read inside the decoder is reported too.
  string(APPEND _mozjpeg_cflags " -fsanitize=address -fno-omit-frame-pointer")
  string(APPEND _mozjpeg_flavour "-asan")
endif()
if(IMGBIND_FUZZ)
  # Coverage inside the library guides the fuzzers through its marker and entropy code.
  string(APPEND _mozjpeg_cflags " -fsanitize=fuzzer-no-link")
  string(APPEND _mozjpeg_flavour "-fuzz")
endif()
set(_mozjpeg_tools "")
if(_mozjpeg_flavour)
  set(_mozjpeg_tools "CC=${CMAKE_C_COMPILER}")
endif()

# The target triplet: the compiler's own target unless the toolchain names one.
if(NOT MOZJPEG_HOST)
  if(CMAKE_C_COMPILER_TARGET)
    set(_host ${CMAKE_C_COMPILER_TARGET})
  else()
    execute_process(COMMAND ${CMAKE_C_COMPILER} -dumpmachine OUTPUT_VARIABLE _host
                    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  endif()
  set(MOZJPEG_HOST ${_host} CACHE STRING "Target triplet given to mozjpeg's configure")
endif()
set(_mozjpeg_host "")
if(CMAKE_CROSSCOMPILING)
  # Otherwise configure builds for the build machine whatever the toolchain says. The
  # toolchain's own flags come along (an NDK's target, sysroot and hardening flags).
  set(_target_flags "")
  if(CMAKE_C_COMPILER_TARGET)
    string(APPEND _target_flags " --target=${CMAKE_C_COMPILER_TARGET}")
  endif()
  if(CMAKE_SYSROOT)
    string(APPEND _target_flags " --sysroot=${CMAKE_SYSROOT}")
  endif()
  string(STRIP "${CMAKE_C_FLAGS}${_target_flags} ${_mozjpeg_cflags}" _mozjpeg_cflags)
  string(STRIP "${_target_flags}" _target_flags)
  set(_mozjpeg_host --host=${MOZJPEG_HOST})
  set(_mozjpeg_tools "CC=${CMAKE_C_COMPILER}" "AR=${CMAKE_AR}" "RANLIB=${CMAKE_RANLIB}"
                     "LDFLAGS=${_target_flags}")
endif()
set(MOZJPEG_PREFIX
    ${CMAKE_SOURCE_DIR}/.cache/mozjpeg-${_mozjpeg_tag}-${MOZJPEG_HOST}${_mozjpeg_flavour})
set(MOZJPEG_LIBRARY ${MOZJPEG_PREFIX}/lib/libjpeg.a)

if(NOT EXISTS ${MOZJPEG_TARBALL})
  message(FATAL_ERROR "mozjpeg source missing: run `npm ci` (scripts are ignored by .npmrc)")
endif()
file(SHA256 ${MOZJPEG_TARBALL} _mozjpeg_actual)
if(NOT _mozjpeg_actual STREQUAL MOZJPEG_SHA256)
  message(FATAL_ERROR "mozjpeg tarball hash mismatch: ${_mozjpeg_actual}")
endif()

add_library(mozjpeg STATIC IMPORTED GLOBAL)
file(MAKE_DIRECTORY ${MOZJPEG_PREFIX}/include)
set_target_properties(mozjpeg PROPERTIES IMPORTED_LOCATION ${MOZJPEG_LIBRARY})
# Listed as a plain (non-system) include so it is searched before /usr/include, which
# holds Debian's jpeglib.h.
target_include_directories(mozjpeg INTERFACE ${MOZJPEG_PREFIX}/include)

if(NOT EXISTS ${MOZJPEG_LIBRARY})
  include(ExternalProject)
  include(ProcessorCount)
  ProcessorCount(_ncpu)
  if(_ncpu EQUAL 0)
    set(_ncpu 4)
  endif()
  set(_staging ${MOZJPEG_PREFIX}.staging)
  ExternalProject_Add(mozjpeg_build
    # A flavour of its own: objects built with other flags are never reused.
    PREFIX ${CMAKE_BINARY_DIR}/mozjpeg_build${_mozjpeg_flavour}
    URL ${MOZJPEG_TARBALL}
    URL_HASH SHA256=${MOZJPEG_SHA256}
    DOWNLOAD_EXTRACT_TIMESTAMP ON
    # Sides up to 65535 pixels instead of the library's 65500.
    PATCH_COMMAND sed -i "s/#define JPEG_MAX_DIMENSION  65500L/#define JPEG_MAX_DIMENSION  65535L/"
                  jmorecfg.h
    CONFIGURE_COMMAND <SOURCE_DIR>/configure --prefix=${_staging} --libdir=${_staging}/lib
                      ${_mozjpeg_host} --enable-static --disable-shared --with-pic
                      --with-simd --without-turbojpeg --without-java
                      "CFLAGS=${_mozjpeg_cflags}" ${_mozjpeg_tools}
    BUILD_COMMAND make -j${_ncpu}
    INSTALL_COMMAND make install-libLTLIBRARIES install-includeHEADERS
                    install-nodist_includeHEADERS
            COMMAND ${CMAKE_COMMAND} -E rm -rf ${MOZJPEG_PREFIX}
            COMMAND ${CMAKE_COMMAND} -E rename ${_staging} ${MOZJPEG_PREFIX}
    BUILD_BYPRODUCTS ${MOZJPEG_LIBRARY}
    LOG_CONFIGURE ON LOG_BUILD ON LOG_INSTALL ON LOG_OUTPUT_ON_FAILURE ON)
  add_dependencies(mozjpeg mozjpeg_build)
endif()
