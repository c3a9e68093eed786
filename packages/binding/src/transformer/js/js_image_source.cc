/*
 * Charges the engine once for a source's decoded pixels and takes the same amount back on
 * destruction.
 */
#include "transformer/js/js_image_source.h"

#include <mutex>

namespace imgbind::transformer {

JsImageSource::~JsImageSource() {
  if (reported_ != 0) {
    int64_t total = 0;
    napi_adjust_external_memory(env_, -reported_, &total);
  }
}

void JsImageSource::report_memory(napi_env env) {
  if (reported_ != 0) return;
  // A busy lock leaves `reported_` at 0, so a later call can still report.
  std::unique_lock guard(cache.lock, std::try_to_lock);
  if (!guard.owns_lock() || !cache.decoded()) return;
  const auto bytes = static_cast<int64_t>(cache.image->byte_size());
  guard.unlock();
  if (bytes == 0) return;
  int64_t total = 0;
  if (napi_adjust_external_memory(env, bytes, &total) == napi_ok) {
    // The destructor is given no env, so it is kept with the amount.
    env_ = env;
    reported_ = bytes;
  }
}

void report_decoded_memory(napi_env env, ImageSource& source) {
  if (auto* js = dynamic_cast<JsImageSource*>(&source)) js->report_memory(env);
}

}  // namespace imgbind::transformer
