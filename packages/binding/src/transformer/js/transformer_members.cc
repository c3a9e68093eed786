#include "transformer/js/transformer_members.h"

#include "transformer/js/metadata_js.h"
#include "transformer/js/raw_pixels_js.h"
#include "transformer/js/transformer_object.h"

namespace imgbind::transformer {

namespace {

using registration::ClassProperty;

ClassProperty method(const char* name, napi_callback callback,
                     napi_property_attributes attributes = registration::kInstanceMethod) {
  ClassProperty property = registration::make_class_property(name);
  property.method = callback;
  property.attributes = attributes;
  return property;
}

}  // namespace

std::vector<ClassProperty> transformer_members() {
  ClassProperty constructor = method("constructor", transformer_constructor);
  constructor.is_constructor = true;
  std::vector<ClassProperty> members;
  members.push_back(std::move(constructor));
  members.push_back(
      method("fromRgbaPixels", transformer_from_rgba_pixels, registration::kStaticMethod));
  members.push_back(method("metadata", transformer_metadata));
  members.push_back(method("metadataSync", transformer_metadata_sync));
  members.push_back(method("rawPixelsSync", transformer_raw_pixels_sync));
  return members;
}

}  // namespace imgbind::transformer
