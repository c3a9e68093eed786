#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace imgbind::transformer::svg {

// Where the next `url(` is from `at`, in any case as CSS reads it.
size_t find_url(std::string_view value, size_t at);

// The fragment a `url(` that starts `rest` names (escapes read), empty for none.
void url_fragment(std::string_view rest, std::string& id);

// The ids that `url(#id)` names in a presentation attribute, a style or a stylesheet.
template <class F>
void for_each_url_reference(std::string_view value, F&& on_id) {
  std::string id;
  for (size_t at = find_url(value, 0); at != std::string_view::npos; at = find_url(value, at + 4)) {
    url_fragment(value.substr(at + 4), id);
    if (!id.empty()) on_id(std::string_view(id));
  }
}

// The sheet without its `@import` rules (and comments), or absent when it has none: the
// renderer would load `data:` sheets that no count sees.
std::optional<std::string> without_imports(std::string_view css);

struct CssReference {
  std::string id;
  bool marker = false;  // drawn at every vertex of the element
};

// The references that the rules of `<style>` sheets give elements. Only a rule's subject
// is looked at, by one of its id, class or type, so an element may be given more than
// the renderer would: never less. Rules the reading does not understand reach every
// element.
class CssReferences {
 public:
  void add_sheet(std::string_view css);
  bool empty() const { return rules_.empty(); }

  // The references of every rule that may reach an element; `classes` as in its
  // `class` attribute.
  template <class F>
  void for_each_match(std::string_view name, std::string_view id, std::string_view classes,
                      F&& on_reference) const {
    matching_.clear();
    matches(name, id, classes, matching_);
    for (const uint32_t rule : matching_) {
      for (const CssReference& r : rules_[rule]) on_reference(r);
    }
  }

 private:
  void matches(std::string_view name, std::string_view id, std::string_view classes,
               std::vector<uint32_t>& out) const;
  void parse_rules(std::string_view css, int depth);
  void add_rule(std::string_view selectors, std::string_view declarations);

  std::vector<std::vector<CssReference>> rules_;
  std::unordered_map<std::string, std::vector<uint32_t>> by_id_;
  std::unordered_map<std::string, std::vector<uint32_t>> by_class_;
  std::unordered_map<std::string, std::vector<uint32_t>> by_type_;
  std::vector<uint32_t> everywhere_;
  mutable std::vector<uint32_t> matching_;
};

}  // namespace imgbind::transformer::svg
