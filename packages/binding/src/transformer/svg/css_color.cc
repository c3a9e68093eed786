/*
 * Parses CSS colours into 8-bit RGBA with a small cursor over the text. The first non-blank
 * character decides the path: a hash leads to hex digits, a letter to a name that is either a
 * named colour or a function with arguments. Each step moves the cursor past what it accepts, and
 * the final position tells the caller where the colour ended. Parsing a whole string adds a check
 * that only blanks remain.
 */
#include "transformer/svg/css_color.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include "transformer/svg/css_color_names.h"
#include "transformer/svg/utf8.h"

namespace imgbind::transformer::svg {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Gives -1 for anything that is not a hex digit, which lets the hex parser use it as its character
// test as well.
int hex_value(char c) {
  if (is_digit(c)) return c - '0';
  const char l = lower(c);
  if (l >= 'a' && l <= 'f') return l - 'a' + 10;
  return -1;
}

// Clamping comes first so that the cast is in range; halves round up, so 127.5 gives 128.
uint8_t to_byte(double v) { return static_cast<uint8_t>(std::round(std::clamp(v, 0.0, 255.0))); }

// A cursor over text it does not own, so the text must outlive it. Peeking does no bounds check;
// callers test for the end first.
class ColorStream {
 public:
  ColorStream(std::string_view text, size_t pos) : text_(text), pos_(pos) {}

  size_t pos() const { return pos_; }
  bool at_end() const { return pos_ >= text_.size(); }
  char peek() const { return text_[pos_]; }
  void rewind(size_t pos) { pos_ = pos; }
  void skip_blanks() {
    while (!at_end() && is_blank(peek())) ++pos_;
  }
  bool consume_if(char c) {
    if (at_end() || peek() != c) return false;
    ++pos_;
    return true;
  }

  ColorError error(ColorErrorKind kind) const {
    // These kinds carry no position, and their messages print none.
    if (kind == ColorErrorKind::UnexpectedEndOfStream || kind == ColorErrorKind::InvalidValue ||
        kind == ColorErrorKind::InvalidIdent) {
      return ColorError{kind, 0, {}, {}};
    }
    return ColorError{kind, position(), {}, {}};
  }

  Result<Unit, ColorError> expect(char c) {
    if (at_end()) return fail(error(ColorErrorKind::UnexpectedEndOfStream));
    if (peek() == c) {
      ++pos_;
      return Unit{};
    }
    // The cursor stays on the offending character, so the position refers to it, and the whole
    // UTF-8 character is reported instead of its first byte.
    ColorError e = error(ColorErrorKind::UnexpectedChar);
    e.expected = std::string(1, c);
    e.found = std::string(text_.substr(pos_, char_length()));
    return fail(std::move(e));
  }

  std::string_view take_while(bool (*pred)(char)) {
    const size_t from = pos_;
    while (!at_end() && pred(peek())) ++pos_;
    return text_.substr(from, pos_ - from);
  }

  // A CSS number: sign, digits with an optional fraction, an optional exponent.
  Result<double, ColorError> number() {
    if (at_end()) return fail(error(ColorErrorKind::UnexpectedEndOfStream));
    const size_t from = pos_;
    // Scanning uses a separate index and the cursor moves only on success, so a failed number is
    // reported at its own start.
    size_t i = pos_;
    if (text_[i] == '+' || text_[i] == '-') ++i;
    const size_t digits_from = i;
    while (i < text_.size() && is_digit(text_[i])) ++i;
    bool any_digit = i > digits_from;
    if (i < text_.size() && text_[i] == '.') {
      // Digits on either side of the point are enough, so both ".5" and "5." pass this check while
      // a lone "." does not.
      const size_t frac_from = ++i;
      while (i < text_.size() && is_digit(text_[i])) ++i;
      any_digit = any_digit || i > frac_from;
    }
    if (!any_digit) return fail(error(ColorErrorKind::InvalidNumber));
    if (i < text_.size() && (text_[i] == 'e' || text_[i] == 'E')) {
      // The exponent is taken only when a digit follows: "2e3" is read whole, while "1em" yields 1
      // and leaves "em" unread.
      size_t k = i + 1;
      if (k < text_.size() && (text_[k] == '+' || text_[k] == '-')) ++k;
      if (k < text_.size() && is_digit(text_[k])) {
        while (k < text_.size() && is_digit(text_[k])) ++k;
        i = k;
      }
    }
    // std::from_chars does not accept a leading plus sign, so it is stepped over.
    const size_t skip_plus = text_[from] == '+' ? 1 : 0;
    double value = 0;
    const auto parsed = std::from_chars(text_.data() + from + skip_plus, text_.data() + i, value);
    // An out-of-range value such as 1e999 sets the error code and is rejected as an invalid
    // number.
    if (parsed.ec != std::errc() || parsed.ptr != text_.data() + i) {
      return fail(error(ColorErrorKind::InvalidNumber));
    }
    pos_ = i;
    return value;
  }

 private:
  size_t position() const { return utf8_char_count(text_, pos_) + 1; }
  // Counts the continuation bytes (10xxxxxx) after the current one, stopping at the end of the
  // text; the cursor must be on a character's first byte.
  size_t char_length() const {
    size_t n = 1;
    while (pos_ + n < text_.size() && (static_cast<uint8_t>(text_[pos_ + n]) & 0xC0) == 0x80) ++n;
    return n;
  }

  std::string_view text_;
  size_t pos_;
};

Result<Rgba8, ColorError> parse_hex(ColorStream& s) {
  // All consecutive hex digits are taken before the length is judged, so five digits are an error
  // and not a three-digit colour with a remainder.
  const std::string_view digits = s.take_while([](char c) { return hex_value(c) >= 0; });
  auto at = [&](size_t i) { return hex_value(digits[i]); };
  auto pair = [&](size_t i) { return static_cast<uint8_t>(at(i) * 16 + at(i + 1)); };
  // Multiplying by 17 repeats the digit: 8 becomes 136, which is 0x88, and f becomes 255.
  auto twice = [&](size_t i) { return static_cast<uint8_t>(at(i) * 17); };
  switch (digits.size()) {
    case 3:
      return Rgba8{twice(0), twice(1), twice(2), 255};
    case 4:
      return Rgba8{twice(0), twice(1), twice(2), twice(3)};
    case 6:
      return Rgba8{pair(0), pair(2), pair(4), 255};
    case 8:
      return Rgba8{pair(0), pair(2), pair(4), pair(6)};
    default:
      return fail(s.error(ColorErrorKind::InvalidValue));
  }
}

// A number, and whether a percent sign followed it.
struct Component {
  double value = 0;
  bool percent = false;
};

Result<Component, ColorError> component(ColorStream& s) {
  s.skip_blanks();
  IMGBIND_ASSIGN_OR_RETURN(const double value, s.number());
  // The percent sign must touch the number, since no blanks are skipped before it.
  return Component{value, s.consume_if('%')};
}

// Three components and an optional alpha, separated by commas throughout or by blanks
// with a slash before the alpha, then the closing parenthesis.
struct Arguments {
  Component c[3];
  std::optional<Component> alpha;
};

Result<Arguments, ColorError> arguments(ColorStream& s, bool hue_first) {
  Arguments args;
  IMGBIND_ASSIGN_OR_RETURN(args.c[0], component(s));
  if (hue_first && !args.c[0].percent) {
    const size_t before = s.pos();
    const std::string_view unit = s.take_while(is_letter);
    // Only lowercase "deg" is accepted. Any other unit is handed back, and the next component then
    // fails on it as an invalid number.
    if (unit != "deg") s.rewind(before);
  }
  s.skip_blanks();
  // The first separator fixes the style for the rest: after a comma the others must be commas too,
  // otherwise blanks separate and a slash introduces the alpha.
  const bool commas = s.consume_if(',');
  for (int i = 1; i < 3; ++i) {
    // The comma before the second component was consumed above, so only the third needs one here.
    if (i == 2 && commas) {
      s.skip_blanks();
      IMGBIND_RETURN_IF_ERROR(s.expect(','));
    }
    IMGBIND_ASSIGN_OR_RETURN(args.c[i], component(s));
  }
  s.skip_blanks();
  if (s.consume_if(commas ? ',' : '/')) {
    IMGBIND_ASSIGN_OR_RETURN(args.alpha, component(s));
    s.skip_blanks();
  }
  IMGBIND_RETURN_IF_ERROR(s.expect(')'));
  return args;
}

// A missing alpha means opaque. Both 0.5 and 50% become 127.5 and round to 128; values outside 0
// to 1 are clamped.
uint8_t alpha_byte(const std::optional<Component>& alpha) {
  if (!alpha) return 255;
  const double v = alpha->percent ? alpha->value / 100 : alpha->value;
  return to_byte(std::clamp(v, 0.0, 1.0) * 255);
}

// Percentages scale to 255, so 50% gives 128; plain numbers are used as they are, and 300 is
// clamped to 255.
uint8_t rgb_byte(Component c) { return to_byte(c.percent ? c.value * 255 / 100 : c.value); }

// One channel of the HSL conversion. The caller shifts the hue by a third of a turn either way, so
// `t` may leave [0, 1] by less than one turn, and a single wrap is enough.
double hue_to_rgb(double p, double q, double t) {
  if (t < 0) t += 1;
  if (t > 1) t -= 1;
  if (t < 1.0 / 6) return p + (q - p) * 6 * t;
  if (t < 1.0 / 2) return q;
  if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
  return p;
}

Rgba8 hsl_color(const Arguments& args) {
  // fmod keeps the sign of its argument, so -120 gives -1/3 and needs a full turn added to reach
  // 2/3.
  double h = std::fmod(args.c[0].value, 360) / 360;
  if (h < 0) h += 1;
  // Saturation and lightness are divided by 100 whether or not a percent sign was written.
  const double sat = std::clamp(args.c[1].value / 100, 0.0, 1.0);
  const double light = std::clamp(args.c[2].value / 100, 0.0, 1.0);
  // For hsl(120, 100%, 50%) q is 1 and p is 0; green at hue 1/3 takes q while red and blue come
  // out at p, giving 0, 255, 0.
  const double q = light < 0.5 ? light * (1 + sat) : light + sat - light * sat;
  const double p = 2 * light - q;
  return Rgba8{to_byte(hue_to_rgb(p, q, h + 1.0 / 3) * 255), to_byte(hue_to_rgb(p, q, h) * 255),
               to_byte(hue_to_rgb(p, q, h - 1.0 / 3) * 255), alpha_byte(args.alpha)};
}

std::string lower_case(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = lower(c);
  return out;
}

Result<Rgba8, ColorError> parse_ident(ColorStream& s) {
  const std::string name = lower_case(
      s.take_while([](char c) { return is_letter(c) || is_digit(c) || c == '-' || c == '_'; }));
  // The parenthesis must follow the name directly; with a blank between them the name is looked up
  // as a named colour instead.
  if (!s.consume_if('(')) {
    if (auto named = named_color(name)) return *named;
    return fail(s.error(ColorErrorKind::InvalidIdent));
  }
  if (name == "rgb" || name == "rgba") {
    IMGBIND_ASSIGN_OR_RETURN(const Arguments args, arguments(s, false));
    return Rgba8{rgb_byte(args.c[0]), rgb_byte(args.c[1]), rgb_byte(args.c[2]),
                 alpha_byte(args.alpha)};
  }
  if (name == "hsl" || name == "hsla") {
    IMGBIND_ASSIGN_OR_RETURN(const Arguments args, arguments(s, true));
    return hsl_color(args);
  }
  return fail(s.error(ColorErrorKind::InvalidIdent));
}

}  // namespace

std::string color_parse_error_text(const ColorError& error) {
  const std::string at = std::to_string(error.position);
  switch (error.kind) {
    case ColorErrorKind::UnexpectedEndOfStream:
      return "unexpected end of stream";
    case ColorErrorKind::InvalidValue:
      return "invalid value";
    case ColorErrorKind::InvalidIdent:
      return "invalid ident";
    case ColorErrorKind::UnexpectedData:
      return "unexpected data at position " + at;
    case ColorErrorKind::InvalidNumber:
      return "invalid number at position " + at;
    case ColorErrorKind::UnexpectedChar:
      return "expected '" + error.expected + "' not '" + error.found + "' at position " + at;
  }
  // Reached only for a value outside the enumeration, since every listed kind returns above.
  return "invalid value";
}

Result<ParsedColor, ColorError> parse_css_color(std::string_view text, size_t start) {
  ColorStream s(text, start);
  s.skip_blanks();
  if (s.at_end()) return fail(s.error(ColorErrorKind::UnexpectedEndOfStream));
  // Starts out as a failure, so text beginning with neither a hash nor a letter is reported as an
  // invalid value.
  Result<Rgba8, ColorError> color = fail(s.error(ColorErrorKind::InvalidValue));
  if (s.consume_if('#')) {
    color = parse_hex(s);
  } else if (is_letter(s.peek())) {
    color = parse_ident(s);
  }
  if (!color.ok()) return color.take_failure();
  // Text after the colour is not checked here; the end offset lets the caller continue from it.
  return ParsedColor{color.value(), s.pos()};
}

Result<Rgba8, ColorError> parse_whole_css_color(std::string_view text) {
  IMGBIND_ASSIGN_OR_RETURN(const ParsedColor parsed, parse_css_color(text, 0));
  // The new cursor spans the full text, not just the remainder, so an error position still counts
  // from the beginning.
  ColorStream rest(text, parsed.end);
  rest.skip_blanks();
  if (!rest.at_end()) return fail(rest.error(ColorErrorKind::UnexpectedData));
  return parsed.color;
}

}  // namespace imgbind::transformer::svg
