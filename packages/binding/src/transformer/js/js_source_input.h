#pragma once

#include <vector>

#include "registration/napi/bytes.h"
#include "transformer/source/source_input.h"

namespace imgbind::transformer {

// Encoded bytes held through a JavaScript Uint8Array, read in place.
//
// JavaScript can detach the array's buffer at any time it runs, so bytes read on a worker
// thread could vanish underneath the decoder. Before a source first travels to a worker
// its bytes are therefore copied once (`make_stable`) and the array is let go; synchronous
// calls read the array in place after re-reading where its bytes are now.
class JsSourceInput final : public SourceInput {
 public:
  explicit JsSourceInput(napi::TypedArrayRef array) : array_(std::move(array)) {}

  std::span<const uint8_t> bytes() const override {
    return stable_ ? std::span<const uint8_t>(copy_) : array_.bytes();
  }

  // Before use on the JavaScript thread.
  void refresh() {
    if (!stable_) array_.refresh();
  }
  // Before the first use on a worker thread; idempotent.
  void make_stable();

 private:
  napi::TypedArrayRef array_;
  std::vector<uint8_t> copy_;
  bool stable_ = false;
};

// Prepares an input for reading on the JavaScript thread or on a worker thread.
void prepare_for_sync_use(SourceInput& input);
void prepare_for_worker(SourceInput& input);

}  // namespace imgbind::transformer
