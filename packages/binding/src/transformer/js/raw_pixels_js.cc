/*
 * Returns the source's decoded pixels to JavaScript as a buffer, decoding them through the
 * source's cache. It calls decode_source directly instead of the pipeline, so a recorded resize or
 * crop does not show in the result.
 */
#include "transformer/js/raw_pixels_js.h"

#include <span>
#include <vector>

#include "common/prefault.h"
#include "registration/napi/bytes.h"
#include "registration/napi/call_args.h"
#include "registration/napi/callback.h"
#include "transformer/js/js_image_source.h"
#include "transformer/js/js_source_input.h"
#include "transformer/js/transformer_object.h"
#include "transformer/source/decode_source.h"

namespace imgbind::transformer {

napi_value transformer_raw_pixels_sync(napi_env env, napi_callback_info info) {
  return napi::js_callback(env, [&]() -> napi::JsResult<napi_value> {
    IMGBIND_ASSIGN_OR_RETURN(auto call, napi::get_call_args<0>(env, info));
    IMGBIND_ASSIGN_OR_RETURN(Transformer * native, unwrap_transformer(env, call.this_arg));
    ImageSource& source = *native->source;
    // Must come before `bytes()`, because the array's memory may have moved or been detached since
    // the last call.
    prepare_for_sync_use(*source.input);
    auto image = decode_source(source.input->bytes(), source.cache, false);
    if (!image.ok()) return image.take_failure();
    report_decoded_memory(env, source);
    // The cache must stay intact for later calls: the caller gets a copy.
    const std::span bytes(static_cast<const uint8_t*>(image.value()->data()),
                          image.value()->byte_size());
    // The copied vector is a temporary handed straight to the buffer value, so the cache and the
    // result share no memory.
    return napi::buffer_to_js_value(
        env, napi::BufferValue(prefaulted_copy<std::vector<uint8_t>>(bytes)));
  });
}

}  // namespace imgbind::transformer
