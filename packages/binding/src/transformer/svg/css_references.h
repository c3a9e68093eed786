#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace imgbind::transformer::svg {

// The ids that `url(#id)` names in a presentation attribute, a style or a stylesheet.
template <class F>
void for_each_url_reference(std::string_view value, F&& on_id) {
  constexpr std::string_view kBlanks = " \t\r\n";
  for (size_t at = value.find("url("); at != std::string_view::npos;
       at = value.find("url(", at + 4)) {
    std::string_view rest = value.substr(at + 4);
    rest.remove_prefix(std::min(rest.size(), rest.find_first_not_of(kBlanks)));
    if (!rest.empty() && (rest.front() == '"' || rest.front() == '\'')) rest.remove_prefix(1);
    if (rest.empty() || rest.front() != '#') continue;
    rest.remove_prefix(1);
    on_id(rest.substr(0, rest.find_first_of(")\"' \t\r\n")));
  }
}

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
