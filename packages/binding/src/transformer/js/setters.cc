/*
 * Records the operations JavaScript asks for on a Transformer, without touching pixels. The
 * methods go through `setter`, which unwraps the object, lets a callback convert the arguments and
 * store them in the TransformArgs, and returns the receiver so that calls can be chained.
 * Conversion comes before storing, so a failed call leaves the earlier setting in place. An
 * operation has one slot, and calling it again replaces the value; overlays are the exception and
 * add up. The order of calls between different operations is not recorded.
 */
#include "transformer/js/setters.h"

#include <array>
#include <string>
#include <vector>

#include "registration/napi/bytes.h"
#include "registration/napi/call_args.h"
#include "registration/napi/callback.h"
#include "registration/napi/convert.h"
#include "registration/options/array_reader.h"
#include "registration/options/enum_reader.h"
#include "registration/options/option_readers.h"
#include "transformer/js/js_source_input.h"
#include "transformer/js/transformer_object.h"

namespace imgbind::transformer {

namespace {

using napi::fail_with;
using napi::JsResult;
using napi::JsVoid;

// Fetches N arguments, unwraps `this`, runs `record` (which converts, then writes its
// slot) and returns `this`.
template <size_t N, class Record>
napi_value setter(napi_env env, napi_callback_info info, Record record) {
  return napi::js_callback(env, [&]() -> JsResult<napi_value> {
    IMGBIND_ASSIGN_OR_RETURN(auto call, napi::get_call_args<N>(env, info));
    IMGBIND_ASSIGN_OR_RETURN(Transformer * native, unwrap_transformer(env, call.this_arg));
    IMGBIND_RETURN_IF_ERROR(record(call, native->args));
    return call.this_arg;
  });
}

// JavaScript numbers are doubles, so the value is rounded to single precision: 0.1 becomes the
// nearest float. read_kernel uses it for its elements too.
JsResult<float> read_f32(napi_env env, napi_value value) {
  IMGBIND_ASSIGN_OR_RETURN(double v, napi::read_f64(env, value));
  return static_cast<float>(v);
}

// Argument 0 of `resize`: a width, or a complete ResizeOptions object.
JsResult<std::optional<ResizeOptions>> read_resize_first(napi_env env, napi_value value,
                                                         uint32_t* width) {
  // The result has two shapes: a filled optional carries the whole options object, while an empty
  // one means success with the width written to `*width`. The pointer is left alone in the other
  // cases.
  napi_valuetype type = napi_undefined;
  if (napi_typeof(env, value, &type) == napi_ok) {
    if (type == napi_number) {
      auto w = napi::read_u32(env, value);
      if (w.ok()) {
        *width = w.value();
        return std::optional<ResizeOptions>{};
      }
    } else if (type == napi_object) {
      auto options = registration::read_ResizeOptions(env, value);
      if (options.ok()) return std::optional(std::move(options).value());
    }
  }
  // A wrong type, a number that is no valid width and an object that cannot be read all end here,
  // so the more specific error of the inner reader is dropped.
  return fail_with(Status::InvalidArg, "Value is non of these types `uint32_t`, `ResizeOptions`, ");
}

JsResult<std::array<float, 9>> read_kernel(napi_env env, napi_value value) {
  IMGBIND_ASSIGN_OR_RETURN(std::vector<float> values,
                           registration::read_array<float>(env, value, read_f32));
  // The kernel is one flat list of nine numbers. The check has to precede the copy, since the
  // array has exactly nine places and a list of ten would be written past its end.
  if (values.size() != 9) return fail_with(Status::InvalidArg, "filter must be 3 x 3");
  std::array<float, 9> kernel{};
  std::copy(values.begin(), values.end(), kernel.begin());
  return kernel;
}

// A setter of one argument that `kRead` converts straight into the slot `kSlot`.
template <auto kSlot, auto kRead>
napi_value slot_setter(napi_env env, napi_callback_info info) {
  return setter<1>(env, info, [&](auto& call, TransformArgs& args) -> JsVoid {
    // The slot is a pointer to member fixed at compile time, so one template serves fields of
    // different types as long as the reader's result can be assigned to them.
    IMGBIND_ASSIGN_OR_RETURN(args.*kSlot, kRead(env, call[0]));
    return Unit{};
  });
}

}  // namespace

napi_value transformer_rotate(napi_env env, napi_callback_info info) {
  return setter<1>(env, info, [&](auto& call, TransformArgs& args) -> JsVoid {
    IMGBIND_ASSIGN_OR_RETURN(auto orientation,
                             registration::read_optional_enum<Orientation>(env, call[0]));
    // Without an argument 0 is stored, which is outside the EXIF range of 1 to 8, and the flag
    // alone tells that rotate was called; the source's EXIF orientation is then used. This also
    // clears an explicit orientation from an earlier call.
    args.orientation = orientation ? static_cast<uint16_t>(*orientation) : 0;
    args.rotate_requested = true;
    return Unit{};
  });
}

napi_value transformer_grayscale(napi_env env, napi_callback_info info) {
  return setter<0>(env, info, [](auto&, TransformArgs& args) -> JsVoid {
    args.grayscale = true;
    return Unit{};
  });
}

napi_value transformer_invert(napi_env env, napi_callback_info info) {
  return setter<0>(env, info, [](auto&, TransformArgs& args) -> JsVoid {
    // A flag, not a toggle: calling invert twice still inverts once.
    args.invert = true;
    return Unit{};
  });
}

napi_value transformer_resize(napi_env env, napi_callback_info info) {
  return setter<4>(env, info, [&](auto& call, TransformArgs& args) -> JsVoid {
    uint32_t width = 0;
    // The remaining arguments are converted even when the first is an object, so a bad one still
    // fails the call, but their values are then ignored. `resize({width: 100}, 50)` records only
    // what the object says, whereas `resize(200)` records width 200 with height, filter and fit
    // left empty.
    IMGBIND_ASSIGN_OR_RETURN(auto from_object, read_resize_first(env, call[0], &width));
    IMGBIND_ASSIGN_OR_RETURN(auto height, napi::read_optional_u32(env, call[1]));
    IMGBIND_ASSIGN_OR_RETURN(auto filter,
                             registration::read_optional_enum<ResizeFilterType>(env, call[2]));
    IMGBIND_ASSIGN_OR_RETURN(auto fit, registration::read_optional_enum<ResizeFit>(env, call[3]));
    if (from_object) {
      args.resize = *from_object;
    } else {
      args.resize = ResizeOptions{width, height, filter, fit};
    }
    return Unit{};
  });
}

napi_value transformer_fast_resize(napi_env env, napi_callback_info info) {
  return slot_setter<&TransformArgs::fast_resize, registration::read_FastResizeOptions>(env, info);
}

napi_value transformer_blur(napi_env env, napi_callback_info info) {
  return slot_setter<&TransformArgs::blur, read_f32>(env, info);
}

napi_value transformer_unsharpen(napi_env env, napi_callback_info info) {
  return setter<2>(env, info, [&](auto& call, TransformArgs& args) -> JsVoid {
    // Both values are read before the slot is written, so a bad threshold cannot leave a new sigma
    // beside an old threshold.
    IMGBIND_ASSIGN_OR_RETURN(float sigma, read_f32(env, call[0]));
    IMGBIND_ASSIGN_OR_RETURN(int32_t threshold, napi::read_i32(env, call[1]));
    args.unsharpen = UnsharpenArgs{sigma, threshold};
    return Unit{};
  });
}

napi_value transformer_filter3x3(napi_env env, napi_callback_info info) {
  return slot_setter<&TransformArgs::filter3x3, read_kernel>(env, info);
}

napi_value transformer_adjust_contrast(napi_env env, napi_callback_info info) {
  return slot_setter<&TransformArgs::adjust_contrast, read_f32>(env, info);
}

napi_value transformer_brighten(napi_env env, napi_callback_info info) {
  return slot_setter<&TransformArgs::brighten, napi::read_i32>(env, info);
}

napi_value transformer_huerotate(napi_env env, napi_callback_info info) {
  return slot_setter<&TransformArgs::huerotate, napi::read_i32>(env, info);
}

napi_value transformer_crop(napi_env env, napi_callback_info info) {
  return setter<4>(env, info, [&](auto& call, TransformArgs& args) -> JsVoid {
    // The box is collected in a local first: if the height cannot be read, the previously recorded
    // crop stays whole. It is not compared with the image size here.
    CropArgs crop;
    IMGBIND_ASSIGN_OR_RETURN(crop.x, napi::read_u32(env, call[0]));
    IMGBIND_ASSIGN_OR_RETURN(crop.y, napi::read_u32(env, call[1]));
    IMGBIND_ASSIGN_OR_RETURN(crop.width, napi::read_u32(env, call[2]));
    IMGBIND_ASSIGN_OR_RETURN(crop.height, napi::read_u32(env, call[3]));
    args.crop = crop;
    return Unit{};
  });
}

napi_value transformer_overlay(napi_env env, napi_callback_info info) {
  return setter<3>(env, info, [&](auto& call, TransformArgs& args) -> JsVoid {
    IMGBIND_ASSIGN_OR_RETURN(napi::TypedArrayRef array, napi::read_uint8_array(env, call[0]));
    // A failure below drops `array`, which gives its reference back.
    IMGBIND_ASSIGN_OR_RETURN(int64_t x, napi::read_i64(env, call[1]));
    // Offsets are signed, so an overlay may be placed at a negative position.
    IMGBIND_ASSIGN_OR_RETURN(int64_t y, napi::read_i64(env, call[2]));
    // Appended, so overlays keep the order of their calls, and the same image given twice is
    // recorded twice. The input is held by shared pointer because a task copies the whole
    // TransformArgs: the copy then shares the encoded bytes instead of duplicating them.
    args.overlays.push_back(OverlayItem{std::make_shared<JsSourceInput>(std::move(array)), x, y});
    return Unit{};
  });
}

}  // namespace imgbind::transformer
