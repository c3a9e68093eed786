/*
 * Readies an input for the thread that will read it; inputs of other types pass through untouched.
 */
#include "transformer/js/js_source_input.h"

namespace imgbind::transformer {

void JsSourceInput::make_stable() {
  if (stable_) return;
  array_.refresh();
  const auto current = array_.bytes();
  // The copy must be filled before the array is released below.
  copy_.assign(current.begin(), current.end());
  stable_ = true;
  array_.release(napi::ReleaseReport::Throw);
}

void prepare_for_sync_use(SourceInput& input) {
  if (auto* js = dynamic_cast<JsSourceInput*>(&input)) js->refresh();
}

void prepare_for_worker(SourceInput& input) {
  if (auto* js = dynamic_cast<JsSourceInput*>(&input)) js->make_stable();
}

}  // namespace imgbind::transformer
