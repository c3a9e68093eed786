#pragma once

#include <cstdint>

#include "registration/napi/napi.h"
#include "transformer/source/image_source.h"

namespace imgbind::transformer {

// An ImageSource that tells the JavaScript engine how much native memory its decoded
// image holds. The engine cannot see that memory otherwise, and would let many large
// caches pile up before it collects the small objects that keep them alive.
class JsImageSource final : public ImageSource {
 public:
  using ImageSource::ImageSource;
  ~JsImageSource() override;

  // Reports the decoded image once, when there is one; JavaScript thread only. Never
  // waits for a decode that is running on a worker.
  void report_memory(napi_env env);

 private:
  napi_env env_ = nullptr;
  int64_t reported_ = 0;
};

// For any source the binding made; other sources report nothing.
void report_decoded_memory(napi_env env, ImageSource& source);

}  // namespace imgbind::transformer
