/*
 * Checks the text that the EXIF reader makes from each kind of value. Most tests are tables passed
 * to expect_texts, which stores one entry alone in IFD0, reads it back in both byte orders and
 * looks the text up by the tag's name. Later tests store several entries, because units and
 * references come from other tags, or compare the warnings for wrong types and counts. The last
 * one checks the table of names, which are the keys of the map.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exif_tiff_builder.h"
#include "transformer/exif/read_exif.h"
#include "transformer/exif/tag_table.h"

namespace imgbind::exif {
namespace {

using namespace std::string_literals;
using namespace test_tiff;

// "<absent>" tells a field that is not in the map from one whose text is empty, which several
// cases expect.
std::string text_of(const ExifMap& map, uint16_t tag) {
  const auto it = map.find(std::string(exif_tag_name(tag)));
  return it == map.end() ? "<absent>" : it->second;
}

struct TextCase {
  uint16_t tag;
  Field field;
  std::string text;
};

// One entry alone in IFD0, read in both byte orders.
void expect_texts(const std::vector<TextCase>& cases) {
  for (bool le : {true, false}) {
    for (const TextCase& c : cases) {
      SCOPED_TRACE(::testing::Message() << (le ? "II" : "MM") << " tag 0x" << std::hex << c.tag
                                        << " expecting " << c.text);
      const Reading r = read(TiffBuilder(le).ifd0(c.tag, c.field).build());
      // ASSERT returns from this helper alone: the remaining cases of the table are skipped, but
      // the calling test goes on.
      ASSERT_TRUE(r.result);
      EXPECT_EQ(text_of(r.result->map, c.tag), c.text);
    }
  }
}

// Zeros at the end of an Ascii value are cut, while one in the middle stays. Invalid UTF-8 becomes
// U+FFFD: once for the cut-off sequence E2 82, but three times for ED A0 80, an encoded surrogate.
// Several values are joined without a separator, so 2, 3, 0, 0 reads "2300".
TEST(ExifText, TextsAndGenericValues) {
  // Some literals are split because a hex escape takes in every hex digit that follows: "\xFF"
  // directly before a "b" would become one escape. The signed 16-bit value 0xFFFD prints as -3,
  // which together with 4 gives "-34".
  expect_texts({
      {0x010F, ascii("Canon"), "Canon"},
      {0x0110, bytes_of(2, "ab\0cd\0\0"s), "ab\0cd"s},
      {0x0131,
       ascii("a\xFF"
             "b\xE2\x82"),
       "a\xEF\xBF\xBD"
       "b\xEF\xBF\xBD"},
      {0x0132, ascii("\xF0\x9F\x98\x80\xED\xA0\x80"),
       "\xF0\x9F\x98\x80\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {0x0000, u8s({2, 3, 0, 0}), "2300"},
      {0x8769, u32s({8}), "8"},
      {0xA302, undefined("\x00\x01\x01\x02"s), "0112"},
      // Texts of other types print their values as they are.
      {0x0110, u16s({1, 2}), "12"},
      {0x0110, numbers(8, 2, {0xFFFD, 4}), "-34"},
      {0x0110, numbers(11, 4, {0x3FC00000}), "1.5"},
      {0x0110, numbers(12, 8, {0x3FB999999999999A, 0x7FF8000000000000}), "0.1NaN"},
      {0x0110, urats({{1, 3}, {2, 0}}), "1/32/0"},
      {0x0110, irats({{-1, 3}}), "-1/3"},
      {0x0110, with_type(13, u8s({1, 2})), "<unknown 12>"},
  });
}

// Most values without a name show the tag in lowercase hex and the value in decimal, as in
// "Unknown (a001=2)". Some tags have their own fallback: Orientation 9 is "Undefined", and tag
// 0xA300 gives a bare "Unknown", also when empty. Letter codes must match as a whole, so "AV" is
// neither "A" nor "V".
TEST(ExifText, Enumerations) {
  expect_texts({
      {0x0112, u16s({6}), "Rotated to left"},
      {0x0112, u16s({2}), "Unknown (0112=2)"},
      {0x0112, u16s({9}), "Undefined"},
      {0x0128, u16s({3}), "cm"},
      {0x001E, u16s({1}), "Differential correction applied"},
      {0x8822, u16s({6}), "Program creative (high-speed program)"},
      {0x8830, u16s({7}),
       "Standard output sensitivity (SOS) and recommended exposure index (REI) and ISO speed"},
      {0x9207, u16s({255}), "Other"},
      {0x9208, u16s({17}), "Standard light A"},
      {0x9208, u16s({16}), "Unknown (9208=16)"},
      {0xA001, u16s({65535}), "Uncalibrated"},
      {0xA001, u16s({2}), "Unknown (a001=2)"},
      {0xA217, u16s({8}), "Color sequential linear sensor"},
      {0xA401, u16s({1}), "Custom"},
      {0xA402, u16s({2}), "Auto bracket"},
      {0xA403, u16s({1}), "Manual"},
      {0xA406, u16s({3}), "Night scene"},
      {0xA407, u16s({4}), "High gain down"},
      {0xA408, u16s({2}), "Hard"},
      {0xA409, u16s({1}), "Low"},
      {0xA40A, u16s({1}), "Soft"},
      {0xA40C, u16s({2}), "Close view"},
      {0x0005, u8s({0}), "Above sea level"},
      {0x0005, u8s({1}), "Below sea level"},
      {0x0005, u8s({7}), "Unknown, assumed below sea level (7)"},
      {0x0009, ascii("A"), "Measurement in progress"},
      {0x0009, ascii("V"), "Measurement is interoperability"},
      {0x0009, ascii("AV"), "Unknown (AV)"},
      {0x000A, ascii("3"), "3-dimension"},
      {0x000C, ascii("M"), "mi/h"},
      {0x0019, ascii("N"), "kn"},
      {0x0019, ascii("X"), "Unknown (X)"},
      {0x000E, ascii("T"), "True bearing"},
      {0x0017, ascii("M"), "Magnetic bearing"},
      {0xA300, undefined("\x03"), "DSC"},
      {0xA300, undefined("\x01"), "Unknown"},
      {0xA300, undefined(""), "Unknown"},
      {0xA301, undefined("\x01"), "Directly photographed image"},
      {0xA301, undefined("\x02"), "Unknown (a301=2)"},
  });
}

// Rationals are divided before printing, and a zero denominator gives "inf" or "NaN". Each tag has
// its own precision: 297/100 rounds to "3.0" for 0x9205, and 1/3 to "0.33°" for 0x0011. Times pad
// each part to two digits, so 9, 5 and 75/10 become "09:05:07.5". A signed rational where 0x920A
// needs an unsigned one gives an empty text.
TEST(ExifText, NumberForms) {
  expect_texts({
      {0x011A, urats({{72, 1}}), "72"},
      {0x011A, urats({{1, 0}}), "inf"},
      {0x011A, urats({{0, 0}}), "NaN"},
      {0x000B, urats({{5, 2}}), "2.5"},
      {0x000B, irats({{-5, 2}}), "-2.5"},
      {0xA404, urats({{0, 100}}), "0"},
      {0xA500, urats({{22, 10}}), "2.2"},
      {0xA215, urats({{1, 3}}), "0.3333333333333333"},
      {0x920A, urats({{50, 1}}), "50 mm"},
      {0x920A, irats({{50, 1}}), ""},
      {0xA20B, urats({{3, 2}}), "1.5 BCPS"},
      {0xA405, u16s({28}), "28 mm"},
      {0x013E, urats({{3127, 10000}, {329, 1000}}), "0.31270.329"},
      {0x0214, urats({{0, 1}, {255, 1}, {128, 1}, {255, 1}, {128, 1}, {255, 1}}),
       "0255128255128255"},
      {0x0006, urats({{1234, 10}}), "123.4 m"},
      {0x9206, urats({{5, 2}}), "2.5 m"},
      {0x000D, urats({{50, 1}}), "50.0"},
      {0x001A, urats({{1, 8}}), "0.125"},
      {0x000F, urats({{12345, 100}}), "123.45°"},
      {0x0011, urats({{1, 3}}), "0.33°"},
      {0x829D, urats({{28, 10}}), "f/2.8"},
      {0x9201, irats({{8, 1}}), "8.0 Tv APEX"},
      {0x9202, urats({{3, 1}}), "3.0 Av APEX"},
      {0x9205, urats({{297, 100}}), "3.0 Av APEX"},
      {0x9203, irats({{-1, 1}}), "Unknown"},
      {0x9203, irats({{15, 10}}), "1.5 APEX"},
      {0x9204, irats({{-2, 3}}), "-0.67 EV APEX"},
      {0x0007, urats({{9, 1}, {5, 1}, {75, 10}}), "09:05:07.5 UTC"},
      {0x0007, urats({{14, 1}, {27, 1}, {72, 10}}), "14:27:07.2 UTC"},
  });
}

// The form of a coordinate follows the place of its fraction. 30.15 minutes and 30 seconds combine
// to 30.6500 minutes. 45.5 degrees and 36 seconds become 45.5 + 36/3600 = 45.5100000 degrees. With
// two parts instead of three the text is empty.
TEST(ExifText, CompositeValues) {
  // Exposures below one second print as 1/x: 10/1250 is 0.008, so "1/125 s". For tag 0x9214 the
  // number of values picks the shape: two a point, three a circle, four a rectangle. The lens
  // range in 0xA432 compares focal lengths as stored fractions, so 48/2 and 24/1 still print as
  // "24-24", and the apertures then print as a range too.
  expect_texts({
      {0x0002, urats({{45, 1}, {30, 1}, {1512, 100}}), "45°30'15.12\""},
      {0x0004, urats({{10, 1}, {3015, 100}, {30, 1}}), "10°30.6500'"},
      {0x0014, urats({{4550, 100}, {0, 1}, {36, 1}}), "45.5100000°"},
      {0x0002, urats({{45, 1}, {30, 1}}), ""},
      {0x829A, urats({{1, 125}}), "1/125 s"},
      {0x829A, urats({{10, 1250}}), "1/125 s"},
      {0x829A, urats({{2, 10}}), "1/5.0 s"},
      {0x829A, urats({{3, 2}}), "1.5 s"},
      {0x829A, urats({{1, 1}}), "1.0 s"},
      {0x8827, u16s({100}), "ISO 100"},
      {0x8827, u16s({100, 5}), "ISO 100 latitude 5"},
      {0x8827, u16s({100, 5, 7}), "ISO 100 latitude 5"},
      {0x8827, u16s({1, 2, 3, 4}), "Unknown (1234)"},
      {0x9214, u16s({1, 2}), "at pixel 1,2"},
      {0x9214, u16s({1, 2, 3}), "at center 1,2 radius 3"},
      {0x9214, u16s({1, 2, 3, 4}), "at rectangle 1,2 width 3 height 4"},
      {0x9214, u16s({1, 2, 3, 4, 5}), "Unknown (12345) "},
      {0xA214, u16s({5, 6}), "at pixel 5,6"},
      {0xA432, urats({{24, 1}, {24, 1}, {28, 10}, {28, 10}}), "24 mm f/2.8"},
      {0xA432, urats({{24, 1}, {70, 1}, {28, 10}, {4, 1}}), "24-70 mm f/2.8-4.0"},
      {0xA432, urats({{24, 1}, {70, 1}, {0, 0}, {0, 0}}), "24-70 mm f/unknown"},
      {0xA432, urats({{50, 1}, {50, 1}, {1, 0}, {1, 0}}), "50 mm f/unknown"},
      {0xA432, urats({{48, 2}, {24, 1}, {18, 10}, {18, 10}}), "24-24 mm f/1.8-1.8"},
      {0x8828, undefined("12345"), "Blob of 5 bytes"},
      {0x927C, undefined(""), "Blob of 0 bytes"},
      {0x9000, undefined("0230"), "0230"},
      {0xA000,
       undefined("01\xFF"
                 "0"),
       "01\xEF\xBF\xBD"
       "0"},
  });
}

// The value is a set of bits: bit 0 fired, bits 1 and 2 strobe return, bits 3 and 4 mode, bit 5 no
// flash present, bit 6 redeye reduction. 0x47 is 0100 0111: fired, return detected, redeye
// reduction. In 0x5F both return and mode are set, and the text names just the mode. Redeye is
// mentioned when the flash fired, and a second value is ignored.
TEST(ExifText, Flash) {
  expect_texts({
      {0x9209, u16s({0x00}), "Did not fire. "},
      {0x9209, u16s({0x19}), "Fired. Auto mode. No redeye reduction. "},
      {0x9209, u16s({0x10}), "Did not fire. Forced suppresion. "},
      {0x9209, u16s({0x20}), "Does not have a flash."},
      {0x9209, u16s({0x47}), "Fired. Strobe ret detected. Redeye reduction. "},
      {0x9209, u16s({0x05}), "Fired. Strobe ret not detected. No redeye reduction. "},
      {0x9209, u16s({0x08}), "Did not fire. Forced fire. "},
      {0x9209, u16s({0x5F}), "Fired. Auto mode. Redeye reduction. "},
      {0x9209, u16s({0x09, 0}), "Fired. Forced fire. No redeye reduction. "},
  });
}

// The first eight bytes name the encoding and the rest is the text. Unlike in an Ascii entry, a
// zero at the end is kept. Bytes that cannot be decoded are printed in decimal without separators:
// "abc" is too short for a preamble and gives 97, 98, 99. A lone UTF-16 surrogate becomes U+FFFD,
// and an entry not of type Undefined gives an empty text.
TEST(ExifText, UserCommentEncodings) {
  expect_texts({
      {0x9286, undefined("ASCII\0\0\0hi\0"s), "hi\0"s},
      {0x9286, undefined("ASCII\0\0\0\xC3"s), "\xEF\xBF\xBD"},
      {0x9286, undefined("JIS\0\0\0\0\0\x01\x02"s), "JIS string 12"},
      {0x9286, unicode_comment(u"h\u00e9"), "h\xC3\xA9"},
      {0x9286, unicode_comment(u"\U0001F600"), "\xF0\x9F\x98\x80"},
      {0x9286, unicode_comment(u"\xD800x"), "\xEF\xBF\xBDx"},
      {0x001B, undefined("abc"), "String w/ truncated preamble 979899"},
      {0x001C, undefined("XXXXXXXX!"), "String w/ undefined encoding 888888888888888833"},
      {0x9286, u8s({65, 66}), ""},
  });
}

TEST(ExifText, CompletedFromRelatedEntries) {
  struct Case {
    std::vector<std::pair<uint16_t, Field>> entries;
    uint16_t tag;
    std::string text;
  };
  // The unit or reference may stand before or after the value it completes. An altitude reference
  // of 0 adds nothing, and one of the wrong type, U16 instead of U8, is ignored.
  const std::vector<Case> cases = {
      {{{0x011A, urats({{72, 1}})}, {0x0128, u16s({2})}}, 0x011A, "72 pixels per in"},
      {{{0x0128, u16s({7})}, {0x011B, urats({{300, 1}})}},
       0x011B,
       "300 pixels per Unknown (0128=7)"},
      {{{0xA20E, urats({{9, 2}})}, {0xA210, u16s({3})}}, 0xA20E, "4.5 pixels per cm"},
      {{{0x0002, urats({{45, 1}, {30, 1}, {1512, 100}})}, {0x0001, ascii("N")}},
       0x0002,
       "45°30'15.12\" N"},
      {{{0x0016, urats({{1, 2}, {0, 1}, {0, 1}})}, {0x0015, ascii("W")}}, 0x0016, "0.5000000° W"},
      {{{0x000D, urats({{50, 1}})}, {0x000C, ascii("K")}}, 0x000D, "50.0 km/h"},
      {{{0x001A, urats({{1, 8}})}, {0x0019, ascii("M")}}, 0x001A, "0.125 mi"},
      {{{0x0006, urats({{1234, 10}})}, {0x0005, u8s({1})}}, 0x0006, "123.4 m below sea level"},
      {{{0x0006, urats({{1234, 10}})}, {0x0005, u8s({0})}}, 0x0006, "123.4 m"},
      {{{0x0006, urats({{1234, 10}})}, {0x0005, u16s({1})}}, 0x0006, "123.4 m"},
      // The first reference entry counts; a mistyped value still gets its unit.
      {{{0x0001, ascii("S")}, {0x0002, urats({{1, 1}, {2, 1}, {3, 1}})}, {0x0001, ascii("N")}},
       0x0002,
       "1°2'3.00\" S"},
      {{{0x011A, u16s({72})}, {0x0128, u16s({2})}}, 0x011A, " pixels per in"},
  };
  for (bool le : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.text);
      TiffBuilder builder(le);
      // Entries go in as listed; the case with two latitude references depends on that order.
      for (const auto& [tag, field] : c.entries) builder.ifd0(tag, field);
      const Reading r = read(builder.build());
      ASSERT_TRUE(r.result);
      EXPECT_EQ(text_of(r.result->map, c.tag), c.text);
    }
  }
}

TEST(ExifText, TypeAndCountWarnings) {
  struct Case {
    uint16_t tag;
    Field field;
    std::vector<std::string> warnings;
    std::string text;
  };
  // Type and count are checked separately, so one entry can raise two warnings, the type first. A
  // warning does not remove the field: a signed -3/2 in 0xA20F still prints as "-1.5". Empty Ascii
  // and Undefined values raise none here, but an Orientation without a value fails its count of 1.
  const std::vector<Case> cases = {
      {0x0112,
       u32s({6}),
       {"EXIF tag 112 274 (Orientation), expected format 3 (U16), found 4 (U32)"},
       ""},
      {0x8827,
       u16s({1, 2, 3, 4}),
       {"EXIF tag 8827 34855 (ISOSpeedRatings), format 3, expected count 1..3 found 4"},
       "Unknown (1234)"},
      {0x0000,
       u16s({2, 2, 0}),
       {"EXIF tag 0 0 (GPS version ID), expected format 1 (U8), found 3 (U16)",
        "EXIF tag 0 0 (GPSVersionID), format 1, expected count 4..4 found 3"},
       "220"},
      {0x0110,
       with_type(99, u8s({7})),
       {"EXIF tag 110 272 (Model), expected format 2 (Ascii), found 0 (Unknown)"},
       "<unknown 7>"},
      {0xA20F,
       irats({{-3, 2}}),
       {"EXIF tag a20f 41487 (Focal plane Y resolution), expected format 5 (URational), found 10 "
        "(IRational)"},
       "-1.5"},
      {0x010F, ascii(""), {}, ""},
      {0x9286, undefined(""), {}, "String w/ truncated preamble "},
      {0x0112,
       u16s({}),
       {"EXIF tag 112 274 (Orientation), format 3, expected count 1..1 found 0"},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Reading r = read(TiffBuilder().ifd0(c.tag, c.field).build());
    ASSERT_TRUE(r.result);
    // The whole list is compared, so an extra warning or a different order fails too.
    EXPECT_EQ(r.warnings, c.warnings);
    EXPECT_EQ(text_of(r.result->map, c.tag), c.text);
  }
}

// Names must be unique because the map is keyed by them: two tags sharing a name would overwrite
// each other's text.
TEST(ExifTagTable, NamesEveryKnownTagOnce) {
  std::vector<std::string_view> names;
  for (uint32_t tag = 0; tag < 0xFFFF; ++tag) {
    const std::string_view name = exif_tag_name(static_cast<uint16_t>(tag));
    if (name != kUnknownTagName) names.push_back(name);
  }
  // Adding a named tag to the table means raising this count.
  EXPECT_EQ(names.size(), 101u);
  // adjacent_find sees just neighbouring duplicates, so the names are sorted first.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
  EXPECT_EQ(exif_tag_name(0x010F), "Manufacturer");
  EXPECT_EQ(exif_tag_name(0x9207), "Meteting mode");
  EXPECT_EQ(exif_tag_name(0x000B), "GPS Data Degree of Precision (DOP)");
  EXPECT_EQ(exif_tag_name(kUnknownTag), "Unknown to this library, or manufacturer-specific");
  EXPECT_EQ(exif_tag_name(0x0100), kUnknownTagName);
}

}  // namespace
}  // namespace imgbind::exif
