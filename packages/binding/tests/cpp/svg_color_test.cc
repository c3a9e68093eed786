/*
 * Checks CSS colour parsing through tables of input and expected result. parse_whole_css_color
 * takes a string holding one colour with optional blanks around it, while parse_css_color starts
 * at a given byte offset and reports where it stopped. Failures are compared as text, which may
 * include a position.
 */
#include <gtest/gtest.h>

#include <string>

#include "transformer/svg/css_color.h"

namespace imgbind::transformer::svg {
namespace {

struct Accepted {
  const char* text;
  Rgba8 color;
};

TEST(SvgCssColor, ReadsEveryForm) {
  // Numbers out of range are clamped: 300 becomes 255, -20 becomes 0 and an alpha of 7 becomes
  // opaque. Fractions are rounded: 50% of 255 is 127.5 and gives 128, 25% gives 64. A short hex
  // digit is doubled, so 8 reads as 0x88.
  const Accepted cases[] = {
      {"red", {255, 0, 0, 255}},
      {"ReBeccaPurple", {0x66, 0x33, 0x99, 255}},
      {"transparent", {0, 0, 0, 0}},
      {"#f00", {255, 0, 0, 255}},
      {"#f008", {255, 0, 0, 0x88}},
      {"#AbCdEf", {0xAB, 0xCD, 0xEF, 255}},
      {"#00ff0080", {0, 255, 0, 128}},
      {"rgb(255, 128, 0)", {255, 128, 0, 255}},
      {"RGB(100%,50%,0%)", {255, 128, 0, 255}},
      {"rgb(300, -20, 1e1)", {255, 0, 10, 255}},
      {"rgba(0, 0, 255, 0.5)", {0, 0, 255, 128}},
      {"rgb(0 0 255 / 25%)", {0, 0, 255, 64}},
      {"rgba(1,2,3,7)", {1, 2, 3, 255}},
      {"hsl(120, 100%, 50%)", {0, 255, 0, 255}},
      {"hsla(240deg, 100%, 50%, 0.5)", {0, 0, 255, 128}},
      {"hsl(-120 100% 50%)", {0, 0, 255, 255}},
      {"hsl(0 0% 50%)", {128, 128, 128, 255}},
      {"  red \t\r\n", {255, 0, 0, 255}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = parse_whole_css_color(c.text);
    ASSERT_TRUE(parsed.ok()) << color_parse_error_text(parsed.error());
    EXPECT_EQ(parsed.value(), c.color);
  }
}

TEST(SvgCssColor, NamesWhatIsWrongAndWhere) {
  // Positions count from 1: in "red x" the x has index 4 and is reported as 5.
  const std::pair<const char*, const char*> cases[] = {
      {"", "unexpected end of stream"},
      {"   ", "unexpected end of stream"},
      {"red x", "unexpected data at position 5"},
      {"rgb(1,2,3) x", "unexpected data at position 12"},
      {"#12345", "invalid value"},
      {"#", "invalid value"},
      {"12", "invalid value"},
      {"reddish", "invalid ident"},
      {"foo(1,2,3)", "invalid ident"},
      {"rgb(1, 2 3)", "expected ',' not '3' at position 10"},
      {"rgb(1,2,3]", "expected ')' not ']' at position 10"},
      {"rgb(1,2,3\xC3\xA9", "expected ')' not '\xC3\xA9' at position 10"},
      {"rgb(1,2,3", "unexpected end of stream"},
      {"rgb(a,2,3)", "invalid number at position 5"},
      {"hsl(120\xC2\xB0, 5%, 5%)", "invalid number at position 8"},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    auto parsed = parse_whole_css_color(text);
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(color_parse_error_text(parsed.error()), message);
  }
}

TEST(SvgCssColor, PositionsCountCharactersNotBytes) {
  // "é" is two bytes but one character.
  auto parsed = parse_css_color("\xC3\xA9 red", 3);
  ASSERT_TRUE(parsed.ok());
  // Unlike the position in messages, end is a byte offset: 3 + 3 letters.
  EXPECT_EQ(parsed->end, 6u);
  auto rest = parse_css_color("\xC3\xA9 rgb(1,2]", 3);
  ASSERT_FALSE(rest.ok());
  // The bracket sits at byte offset 10, but the two-byte character counts once, so its index is 9
  // and its position 10.
  EXPECT_EQ(color_parse_error_text(rest.error()), "expected ',' not ']' at position 10");
}

}  // namespace
}  // namespace imgbind::transformer::svg
