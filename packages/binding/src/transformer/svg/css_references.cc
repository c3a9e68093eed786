#include "transformer/svg/css_references.h"

#include <optional>

namespace imgbind::transformer::svg {

namespace {

// Grouping rules whose content is read as rules, whatever their condition.
constexpr int kMaxNestedGroups = 16;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

std::string lowercase(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

// Comments become blanks; strings and escapes are kept as they are, so that neither hides
// or invents a rule.
std::string without_comments(std::string_view css) {
  std::string out;
  out.reserve(css.size());
  char quote = 0;
  for (size_t i = 0; i < css.size(); ++i) {
    const char c = css[i];
    if (c == '\\' && i + 1 < css.size()) {
      out += c;
      out += css[++i];
    } else if (quote != 0) {
      out += c;
      if (c == quote || c == '\n') quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
      out += c;
    } else if (c == '/' && i + 1 < css.size() && css[i + 1] == '*') {
      const size_t end = css.find("*/", i + 2);
      i = end == std::string_view::npos ? css.size() : end + 1;
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

// Where the first of `stops` outside strings, brackets and parentheses is, from `at`; with
// '}' among them, the one closing the block that `at` is in.
size_t find_outside(std::string_view s, size_t at, std::string_view stops) {
  char quote = 0;
  int nesting = 0;
  for (; at < s.size(); ++at) {
    const char c = s[at];
    if (c == '\\') {
      ++at;
    } else if (quote != 0) {
      if (c == quote || c == '\n') quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (nesting == 0 && stops.find(c) != std::string_view::npos) {
      return at;
    } else if (c == '(' || c == '[' || c == '{') {
      ++nesting;
    } else if ((c == ')' || c == ']' || c == '}') && nesting > 0) {
      --nesting;
    }
  }
  return std::string_view::npos;
}

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

std::string_view name_at(std::string_view s, size_t& at) {
  const size_t start = at;
  while (at < s.size() && is_name_char(s[at])) ++at;
  return s.substr(start, at - start);
}

// The compound selector that an element must match itself.
std::string_view subject_of(std::string_view selector) {
  size_t start = 0;
  for (size_t at = 0;;) {
    at = find_outside(selector, at, " \t\r\n\f>+~");
    if (at == std::string_view::npos) break;
    start = ++at;
  }
  return selector.substr(start);
}

enum class KeyKind { Id, Class, Type, Everywhere };
struct Key {
  KeyKind kind = KeyKind::Everywhere;
  std::string_view name;
};

// The most telling of a subject's id, first class and type; anything it does not read
// (escapes, an unknown part) makes it reach every element.
Key key_of(std::string_view subject) {
  if (subject.find('\\') != std::string_view::npos) return {};
  size_t at = 0;
  std::string_view type = name_at(subject, at);
  if (at < subject.size() && subject[at] == '*') ++at;
  if (at < subject.size() && subject[at] == '|') {
    ++at;
    type = name_at(subject, at);
    if (type.empty() && at < subject.size() && subject[at] == '*') ++at;
  }
  std::optional<std::string_view> id, first_class;
  while (at < subject.size()) {
    const char c = subject[at++];
    if (c == '#' || c == '.') {
      const std::string_view name = name_at(subject, at);
      if (name.empty()) return {};
      if (c == '#' && !id) id = name;
      if (c == '.' && !first_class) first_class = name;
    } else if (c == '[' || c == '(') {
      const size_t end = find_outside(subject, at, c == '[' ? "]" : ")");
      if (end == std::string_view::npos) return {};
      at = end + 1;
    } else if (c != ':' && !is_name_char(c)) {
      return {};
    }
  }
  if (id) return Key{KeyKind::Id, *id};
  if (first_class) return Key{KeyKind::Class, *first_class};
  if (!type.empty()) return Key{KeyKind::Type, type};
  return {};
}

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

void append_utf8(std::string& out, uint32_t c) {
  if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// A CSS escape after its backslash, at `at`: up to six hex digits and one blank, or a
// character as it stands.
void read_escape(std::string_view s, size_t& at, std::string& out) {
  if (!is_hex(s[at])) {
    out += s[at++];
    return;
  }
  uint32_t c = 0;
  for (int n = 0; n < 6 && at < s.size() && is_hex(s[at]); ++n, ++at) {
    const char h = s[at];
    c = c * 16 + static_cast<uint32_t>(h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10);
  }
  if (at < s.size() && is_blank(s[at])) ++at;
  append_utf8(out, c);
}

bool starts_with_ignoring_case(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && lowercase(s.substr(0, prefix.size())) == prefix;
}

// The name of the at-rule that a rule's prelude starts, escapes read, in lower case; empty
// for another rule. The markup comment tokens before it are ignored, as CSS does.
std::string at_rule_name(std::string_view prelude) {
  for (;;) {
    prelude = trimmed(prelude);
    if (prelude.substr(0, 4) == "<!--") {
      prelude.remove_prefix(4);
    } else if (prelude.substr(0, 3) == "-->") {
      prelude.remove_prefix(3);
    } else {
      break;
    }
  }
  std::string name;
  if (prelude.empty() || prelude.front() != '@') return name;
  for (size_t at = 1; at < prelude.size();) {
    if (prelude[at] == '\\' && at + 1 < prelude.size()) {
      ++at;
      read_escape(prelude, at, name);
    } else if (is_name_char(prelude[at])) {
      name += prelude[at++];
    } else {
      break;
    }
  }
  return lowercase(name);
}

}  // namespace

std::optional<std::string> without_imports(std::string_view css) {
  const std::string text = without_comments(css);
  const std::string_view all = text;
  std::string kept;
  bool found = false;
  for (size_t at = 0; at < all.size();) {
    const size_t stop = find_outside(all, at, "{;");
    size_t end = all.size();
    if (stop != std::string_view::npos && all[stop] == ';') {
      end = stop + 1;
    } else if (stop != std::string_view::npos) {
      const size_t close = find_outside(all, stop + 1, "}");
      if (close != std::string_view::npos) end = close + 1;
    }
    const std::string_view rule = all.substr(at, end - at);
    if (at_rule_name(rule.substr(0, stop == std::string_view::npos ? rule.size() : stop - at)) ==
        "import") {
      found = true;
    } else {
      kept += rule;
    }
    at = end;
  }
  if (!found) return std::nullopt;
  return kept;
}

size_t find_url(std::string_view value, size_t at) {
  for (; at + 4 <= value.size(); ++at) {
    if ((value[at] | 0x20) == 'u' && (value[at + 1] | 0x20) == 'r' &&
        (value[at + 2] | 0x20) == 'l' && value[at + 3] == '(') {
      return at;
    }
  }
  return std::string_view::npos;
}

void url_fragment(std::string_view rest, std::string& id) {
  id.clear();
  size_t at = 0;
  while (at < rest.size() && is_blank(rest[at])) ++at;
  char quote = 0;
  if (at < rest.size() && (rest[at] == '"' || rest[at] == '\'')) quote = rest[at++];
  if (at >= rest.size() || rest[at] != '#') return;
  ++at;
  while (at < rest.size()) {
    const char c = rest[at];
    if (c == '\\' && at + 1 < rest.size() && rest[at + 1] != '\n') {
      ++at;
      read_escape(rest, at, id);
      continue;
    }
    if (quote != 0 ? (c == quote || c == '\n')
                   : (c == ')' || c == '"' || c == '\'' || is_blank(c))) {
      break;
    }
    id += c;
    ++at;
  }
}

void CssReferences::add_sheet(std::string_view css) { parse_rules(without_comments(css), 0); }

void CssReferences::parse_rules(std::string_view css, int depth) {
  for (size_t at = 0; at < css.size();) {
    const size_t stop = find_outside(css, at, "{;");
    if (stop == std::string_view::npos || css[stop] == ';') {
      const size_t end = stop == std::string_view::npos ? css.size() : stop + 1;
      add_rule({}, css.substr(at, end - at));
      at = end;
      continue;
    }
    const std::string_view prelude = trimmed(css.substr(at, stop - at));
    const size_t close = find_outside(css, stop + 1, "}");
    const size_t end = close == std::string_view::npos ? css.size() : close;
    const std::string_view block = css.substr(stop + 1, end - stop - 1);
    at = close == std::string_view::npos ? css.size() : close + 1;
    const bool group = starts_with_ignoring_case(prelude, "@media") ||
                       starts_with_ignoring_case(prelude, "@supports");
    if (group && depth < kMaxNestedGroups) {
      parse_rules(block, depth + 1);
    } else if (prelude.empty() || prelude.front() == '@' ||
               block.find('{') != std::string_view::npos) {
      add_rule({}, block);
    } else {
      add_rule(prelude, block);
    }
  }
}

// Empty selectors: the rule reaches every element.
void CssReferences::add_rule(std::string_view selectors, std::string_view declarations) {
  std::vector<CssReference> references;
  const bool marker = lowercase(declarations).find("marker") != std::string::npos;
  for_each_url_reference(declarations, [&](std::string_view id) {
    if (!id.empty()) references.push_back(CssReference{std::string(id), marker});
  });
  if (references.empty()) return;
  const auto rule = static_cast<uint32_t>(rules_.size());
  rules_.push_back(std::move(references));
  if (trimmed(selectors).empty()) {
    everywhere_.push_back(rule);
    return;
  }
  for (size_t at = 0; at <= selectors.size();) {
    size_t comma = find_outside(selectors, at, ",");
    if (comma == std::string_view::npos) comma = selectors.size();
    const Key key = key_of(trimmed(subject_of(trimmed(selectors.substr(at, comma - at)))));
    switch (key.kind) {
      case KeyKind::Id:
        by_id_[lowercase(key.name)].push_back(rule);
        break;
      case KeyKind::Class:
        by_class_[lowercase(key.name)].push_back(rule);
        break;
      case KeyKind::Type:
        by_type_[lowercase(key.name)].push_back(rule);
        break;
      case KeyKind::Everywhere:
        everywhere_.push_back(rule);
        break;
    }
    at = comma + 1;
  }
}

void CssReferences::matches(std::string_view name, std::string_view id, std::string_view classes,
                            std::vector<uint32_t>& out) const {
  const auto look_up = [&](const auto& index, std::string_view key) {
    if (key.empty() || index.empty()) return;
    const auto found = index.find(lowercase(key));
    if (found != index.end()) out.insert(out.end(), found->second.begin(), found->second.end());
  };
  out.insert(out.end(), everywhere_.begin(), everywhere_.end());
  look_up(by_type_, name);
  look_up(by_id_, trimmed(id));
  for (size_t at = 0; at < classes.size();) {
    while (at < classes.size() && is_blank(classes[at])) ++at;
    const size_t start = at;
    while (at < classes.size() && !is_blank(classes[at])) ++at;
    look_up(by_class_, classes.substr(start, at - start));
  }
}

}  // namespace imgbind::transformer::svg
