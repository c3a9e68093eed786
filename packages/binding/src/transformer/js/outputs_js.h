/*
 * Declares the callbacks that run a Transformer's pipeline and return the encoded image: the
 * Promise forms do the work on a worker thread, the Sync forms block the JavaScript thread. The
 * Promise forms take an optional abort signal as their last argument.
 */
#pragma once

#include "registration/napi/napi.h"

namespace imgbind::transformer {

// The output methods: each Promise form and its Sync twin, except rawPixelsSync.
napi_value transformer_raw_pixels(napi_env env, napi_callback_info info);
// Argument 0 is an optional quality; an absent one selects the default.
napi_value transformer_webp(napi_env env, napi_callback_info info);
napi_value transformer_webp_sync(napi_env env, napi_callback_info info);
napi_value transformer_webp_lossless(napi_env env, napi_callback_info info);
napi_value transformer_webp_lossless_sync(napi_env env, napi_callback_info info);
// Argument 0 is an optional AvifConfig.
napi_value transformer_avif(napi_env env, napi_callback_info info);
napi_value transformer_avif_sync(napi_env env, napi_callback_info info);
// Argument 0 holds the compression and filter types.
napi_value transformer_png(napi_env env, napi_callback_info info);
napi_value transformer_png_sync(napi_env env, napi_callback_info info);
// Takes a quality in the same way as WebP.
napi_value transformer_jpeg(napi_env env, napi_callback_info info);
napi_value transformer_jpeg_sync(napi_env env, napi_callback_info info);
// From here on the formats have no options, so the signal is argument 0.
napi_value transformer_bmp(napi_env env, napi_callback_info info);
napi_value transformer_bmp_sync(napi_env env, napi_callback_info info);
napi_value transformer_ico(napi_env env, napi_callback_info info);
napi_value transformer_ico_sync(napi_env env, napi_callback_info info);
napi_value transformer_tiff(napi_env env, napi_callback_info info);
napi_value transformer_tiff_sync(napi_env env, napi_callback_info info);
napi_value transformer_pnm(napi_env env, napi_callback_info info);
napi_value transformer_pnm_sync(napi_env env, napi_callback_info info);
napi_value transformer_tga(napi_env env, napi_callback_info info);
napi_value transformer_tga_sync(napi_env env, napi_callback_info info);
napi_value transformer_farbfeld(napi_env env, napi_callback_info info);
napi_value transformer_farbfeld_sync(napi_env env, napi_callback_info info);

}  // namespace imgbind::transformer
