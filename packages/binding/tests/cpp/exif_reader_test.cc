/*
 * Builds small TIFF and JPEG inputs in memory and checks the EXIF reader at two levels.
 * parse_exif_ifds is tested for the entries it lists, their directories and their order; read and
 * read_exif are tested for the finished map, the orientation and the warnings. Where a test needs
 * a pointer to a directory, it builds the same layout twice: the first build yields the offset,
 * the second stores it. The inputs also cover damaged headers, values out of range, repeated tags
 * and pointer loops.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exif_tiff_builder.h"
#include "transformer/exif/ifd_parser.h"
#include "transformer/exif/read_exif.h"

namespace imgbind::exif {
namespace {

using namespace std::string_literals;
using namespace test_tiff;

// Expected when Orientation is stored as a 32-bit number. The tag is printed twice, in hex and
// then in decimal: 0x112 is 274.
const std::string kOrientationWarning =
    "EXIF tag 112 274 (Orientation), expected format 3 (U16), found 4 (U32)";

std::vector<uint8_t> app0_jfif() {
  // The explicit length of 14 keeps the zero bytes inside the literal; without it the view would
  // end after "JFIF".
  return segment(0xE0, std::string_view("JFIF\0\x01\x01\x00\x00\x01\x00\x01\x00\x00", 14));
}

// Reduces entries to their directories, in reading order, so that a test can compare the order of
// the walk.
std::vector<ExifDirectory> directories(const std::vector<ExifEntry>& entries) {
  std::vector<ExifDirectory> out;
  for (const ExifEntry& e : entries) out.push_back(e.directory);
  return out;
}

TEST(ExifReader, TiffInputGivesIfd0ExifAndGpsFields) {
  for (bool le : {true, false}) {
    SCOPED_TRACE(le ? "II" : "MM");
    TiffBuilder builder(le);
    builder.ifd0(0x010F, ascii("NIKON"))
        .ifd0(0x0110, ascii("COOLPIX P6000"))
        .ifd0(0x1234, u16s({1}))
        .exif(0x829A, urats({{1, 75}}))
        .gps(0x0001, ascii("N"))
        .gps(0x0002, urats({{43, 1}, {28, 1}, {281, 100}}));
    const auto tiff = builder.build();
    const Reading r = read(tiff, SourceFormat::Tiff);
    ASSERT_TRUE(r.result);
    // Tag 0x1234 has no place in the map, while the two directory pointers appear as fields
    // holding their offsets in decimal. The latitude joins two entries: 43/1, 28/1 and 281/100
    // give 43°28'2.81", and tag 0x0001 adds the N.
    const ExifMap expected = {
        {"Manufacturer", "NIKON"},
        {"Model", "COOLPIX P6000"},
        {"Exposure time", "1/75 s"},
        {"GPS latitude ref", "N"},
        {"GPS latitude", "43°28'2.81\" N"},
        {"This image has an Exif SubIFD", std::to_string(builder.exif_offset())},
        {"This image has a GPS SubIFD", std::to_string(builder.gps_offset())},
    };
    EXPECT_EQ(r.result->map, expected);
    EXPECT_FALSE(r.result->orientation);
    EXPECT_TRUE(r.warnings.empty());

    std::vector<std::string> warnings;
    const auto entries = parse_exif_ifds(tiff, warnings);
    ASSERT_TRUE(entries.ok());
    std::vector<uint16_t> tags;
    for (const ExifEntry& e : entries.value()) tags.push_back(e.tag);
    // All of IFD0 comes first, including the pointers the builder put at its end, then the Exif
    // and GPS entries. The unlisted tag 0x1234 keeps its position but is reported as kUnknownTag.
    EXPECT_EQ(tags, (std::vector<uint16_t>{0x010F, 0x0110, kUnknownTag, 0x8769, 0x8825, 0x829A,
                                           0x0001, 0x0002}));
    using D = ExifDirectory;
    EXPECT_EQ(directories(entries.value()), (std::vector<D>{D::Ifd0, D::Ifd0, D::Ifd0, D::Ifd0,
                                                            D::Ifd0, D::Exif, D::Gps, D::Gps}));
  }
}

TEST(ExifReader, SubDirectoriesFollowTheOrderOfTheirPointers) {
  TiffBuilder builder;
  // This GPS pointer precedes the two pointers the builder adds itself. Its value of 0 is a
  // placeholder that takes the same space as the real offset, so gps_offset() also holds for the
  // second builder.
  builder.raw(ExifDirectory::Ifd0, 0x8825, 4, 1, 0).exif(0x829A, urats({{1, 2}}));
  builder.gps(0x0001, ascii("S"));
  builder.build();
  TiffBuilder again;
  again.raw(ExifDirectory::Ifd0, 0x8825, 4, 1, builder.gps_offset()).exif(0x829A, urats({{1, 2}}));
  again.gps(0x0001, ascii("S"));
  std::vector<std::string> warnings;
  const auto entries = parse_exif_ifds(again.build(), warnings);
  ASSERT_TRUE(entries.ok());
  using D = ExifDirectory;
  // IFD0 holds three pointers, in the order GPS, Exif, GPS. Each is followed in turn, so the GPS
  // directory is listed twice.
  EXPECT_EQ(directories(entries.value()),
            (std::vector<D>{D::Ifd0, D::Ifd0, D::Ifd0, D::Gps, D::Exif, D::Gps}));
}

TEST(ExifReader, OrientationFromJpegApp1) {
  // Indexed by orientation minus one: value 6 finds "Rotated to left" at index 5. Values with an
  // "Unknown" text still give their number as the orientation.
  const char* texts[] = {"Straight",         "Unknown (0112=2)", "Upside down",
                         "Unknown (0112=4)", "Unknown (0112=5)", "Rotated to left",
                         "Unknown (0112=7)", "Rotated to right"};
  for (bool le : {true, false}) {
    for (uint16_t v = 1; v <= 8; ++v) {
      SCOPED_TRACE(::testing::Message() << (le ? "II " : "MM ") << v);
      const auto tiff = TiffBuilder(le).ifd0(0x0112, u16s({v})).build();
      const Reading r = read(jpeg_of({exif_segment(tiff)}), SourceFormat::Jpeg);
      ASSERT_TRUE(r.result);
      EXPECT_EQ(r.result->orientation, v);
      EXPECT_EQ(r.result->map.at("Orientation"), texts[v - 1]);
    }
  }
}

// EXIF is found when the first segment is Exif or JFIF and a walk over the segments reaches an
// APP1 that holds it. The first APP1 decides: with XMP there, the EXIF segment behind it is not
// used. A segment's size counts its own two bytes, so 1 is invalid, and size 7 leaves five bytes,
// one short of the six of "Exif" and its two zeros.
TEST(ExifReader, JpegSegmentWalk) {
  const auto tiff = TiffBuilder().ifd0(0x0110, ascii("X100")).build();
  const auto exif = exif_segment(tiff);
  // The s suffix makes a std::string that keeps the bytes after the embedded zero.
  const auto xmp = segment(0xE1, "http://ns.adobe.com/xap/1.0/\0<x/>"s);
  const auto icc = segment(0xE2, "ICC_PROFILE\0\x01\x01"s);
  const auto comment = segment(0xFE, "hello");
  const auto sos = segment(0xDA, "\x01\x01\x00\x00\x3F\x00"s);
  struct Case {
    const char* what;
    std::vector<uint8_t> jpeg;
    bool found;
  };
  const std::vector<Case> cases = {
      {"exif first", jpeg_of({exif}), true},
      {"after JFIF, comment and ICC", jpeg_of({app0_jfif(), comment, icc, exif}), true},
      {"ICC first: bytes 6..10 are not Exif or JFIF", jpeg_of({icc, exif}), false},
      {"XMP APP1 before the EXIF one", jpeg_of({app0_jfif(), xmp, exif}), false},
      {"start of scan before APP1", jpeg_of({app0_jfif(), sos, exif}), false},
      {"segment size below 2", jpeg_of({app0_jfif(), {0xFF, 0xE3, 0x00, 0x01}, exif}), false},
      {"segment past the end", jpeg_of({app0_jfif(), {0xFF, 0xE3, 0xFF, 0xFF}}), false},
      {"APP1 of size 7", jpeg_of({app0_jfif(), {0xFF, 0xE1, 0x00, 0x07, 'E', 'x', 'i', 'f', 0}}),
       false},
      {"no marker byte", jpeg_of({app0_jfif(), {0x00, 0xE3, 0x00, 0x02}, exif}), false},
      {"empty TIFF structure", jpeg_of({app0_jfif(), segment(0xE1, "Exif\0\0"s)}), false},
      {"no APP1 at all", jpeg_of({app0_jfif(), comment}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Reading r = read(c.jpeg, SourceFormat::Jpeg);
    // ASSERT ends the test on a mismatch, so the map below is read just when a result exists.
    ASSERT_EQ(r.result.has_value(), c.found);
    if (c.found) {
      EXPECT_EQ(r.result->map.at("Model"), "X100");
    }
  }
  // The walk stops at the end of the input.
  auto cut = jpeg_of({app0_jfif()});
  // Keeps the two-byte start marker and the whole JFIF segment, so the input ends exactly where
  // the next marker would begin.
  cut.resize(app0_jfif().size() + 2);
  EXPECT_FALSE(read(cut, SourceFormat::Jpeg).result);
}

TEST(ExifReader, OnlyJpegAndTiffOfElevenBytesOrMore) {
  const auto tiff = TiffBuilder().ifd0(0x0110, ascii("X")).build();
  EXPECT_TRUE(read(tiff, SourceFormat::Tiff).result);
  EXPECT_FALSE(read(tiff, SourceFormat::Png).result);
  EXPECT_FALSE(read(tiff, SourceFormat::WebP).result);
  // A header whose directory has no entries: 11 bytes give an empty map, 10 nothing.
  std::vector<uint8_t> small = {'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0, 0};
  // The bytes are an 8-byte header, a 2-byte entry count of 0 and one more byte. Taking off that
  // last byte leaves header and count whole, yet the input is then below the minimum length.
  const Reading r = read(small, SourceFormat::Tiff);
  ASSERT_TRUE(r.result);
  EXPECT_TRUE(r.result->map.empty());
  small.pop_back();
  EXPECT_FALSE(read(small, SourceFormat::Tiff).result);
  EXPECT_FALSE(read({}, SourceFormat::Jpeg).result);
}

TEST(ExifReader, ReadingErrorsFindNothingButKeepTheirWarnings) {
  std::vector<uint8_t> bad_mark = TiffBuilder().ifd0(0x0110, ascii("X")).build();
  bad_mark[1] = 'X';
  std::vector<uint8_t> far_ifd0 = {'M', 'M', 0, 42, 0, 0, 0, 100, 0, 0, 0};
  std::vector<uint8_t> truncated = TiffBuilder().ifd0(0x0110, u16s({1})).build();
  // Byte 8, right after the header, is the low byte of IFD0's little-endian entry count.
  truncated[8] = 3;  // three entries announced, one present
  // The mistyped Orientation raises its warning while IFD0 is read, before the Exif pointer, 16
  // bytes below 4 GiB, fails. This shows that earlier warnings outlive the error.
  const auto far_exif = TiffBuilder()
                            .ifd0(0x0112, u32s({6}))
                            .raw(ExifDirectory::Ifd0, 0x8769, 4, 1, 0xFFFFFFF0)
                            .build();
  TiffBuilder cut_gps;
  cut_gps.ifd0(0x0110, ascii("X")).gps(0x0001, ascii("N")).gps(0x0002, urats({{1, 1}}));
  auto gps_truncated = cut_gps.build();
  // Keeps the GPS entry count, 2 bytes, and one entry of 12 bytes, although the count announces
  // two entries.
  gps_truncated.resize(cut_gps.gps_offset() + 2 + 12);

  struct Case {
    const char* what;
    std::vector<uint8_t> tiff;
    ExifReadError error;
    std::vector<std::string> warnings;
  };
  // A bad byte-order mark or an IFD0 offset outside the input is a Header error. Entries cut
  // short, and a sub-directory out of reach, are Directory errors.
  const std::vector<Case> cases = {
      {"byte-order mark", bad_mark, ExifReadError::Header, {}},
      {"IFD0 past the end", far_ifd0, ExifReadError::Header, {}},
      {"IFD0 entries past the end", truncated, ExifReadError::Directory, {}},
      {"Exif directory past the end", far_exif, ExifReadError::Directory, {kOrientationWarning}},
      {"GPS entries past the end", gps_truncated, ExifReadError::Directory, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> warnings;
    auto entries = parse_exif_ifds(c.tiff, warnings);
    ASSERT_FALSE(entries.ok());
    EXPECT_EQ(entries.error(), c.error);
    const Reading r = read(c.tiff, SourceFormat::Tiff);
    // There is no partial result: the Model entry in the GPS case was readable, but it is given up
    // with the rest.
    EXPECT_FALSE(r.result);
    EXPECT_EQ(r.warnings, c.warnings);
  }
}

TEST(ExifReader, ValuesOutsideTheDataAreDroppedSilently) {
  // The second and third entries have sizes that do not fit in 32 bits: 0x20000000 rationals of 8
  // bytes make exactly 2^32, which would wrap to 0. Orientation is stored in the entry itself, so
  // it needs no offset.
  auto tiff = TiffBuilder()
                  .raw(ExifDirectory::Ifd0, 0x010F, 2, 6, 0)
                  .raw(ExifDirectory::Ifd0, 0x0110, 4, 0xFFFFFFFF, 8)
                  .raw(ExifDirectory::Ifd0, 0x0131, 5, 0x20000000, 8)
                  .raw(ExifDirectory::Ifd0, 0x0112, 3, 1, 0x00050005)
                  .build();
  const uint32_t end = static_cast<uint32_t>(tiff.size());
  tiff.insert(tiff.end(), {'C', 'a', 'n', 'o', 'n', 0});
  // Position of the value field in the first entry: 8 bytes of header, 2 of entry count, then 2 of
  // tag, 2 of type and 4 of value count, which makes 18.
  const size_t make_field = 8 + 2 + 8;
  auto with_make_at = [&](uint32_t offset) {
    auto copy = tiff;
    // Writes the offset with its low byte first, matching the builder's default byte order. Each
    // call patches a fresh copy.
    for (int i = 0; i < 4; ++i) copy[make_field + i] = static_cast<uint8_t>(offset >> (8 * i));
    return read(copy, SourceFormat::Tiff);
  };
  // The six bytes of "Canon" and its zero end exactly at the end of the input, which is still
  // inside.
  const Reading at_end = with_make_at(end);
  ASSERT_TRUE(at_end.result);
  EXPECT_EQ(at_end.result->map,
            (ExifMap{{"Manufacturer", "Canon"}, {"Orientation", "Unknown (0112=5)"}}));
  EXPECT_EQ(at_end.result->orientation, 5);
  EXPECT_TRUE(at_end.warnings.empty());

  // One byte further, the last byte lies outside, and the whole field is dropped rather than
  // shortened.
  const Reading one_past = with_make_at(end + 1);
  ASSERT_TRUE(one_past.result);
  EXPECT_EQ(one_past.result->map, (ExifMap{{"Orientation", "Unknown (0112=5)"}}));
  EXPECT_TRUE(one_past.warnings.empty());
}

TEST(ExifReader, DuplicateTags) {
  const Reading r = read(TiffBuilder()
                             .ifd0(0x0112, u16s({6}))
                             .ifd0(0x0110, ascii("first"))
                             .exif(0x0112, u16s({8}))
                             .exif(0x0110, ascii("second"))
                             .build(),
                         SourceFormat::Tiff);
  ASSERT_TRUE(r.result);
  // The two results treat repeats differently. The orientation comes from the first entry, 6,
  // while the map keeps the last text written under a name, here the one for 8.
  EXPECT_EQ(r.result->orientation, 6);
  EXPECT_EQ(r.result->map.at("Orientation"), "Rotated to right");
  EXPECT_EQ(r.result->map.at("Model"), "second");

  // The first Orientation entry decides even when it cannot give one.
  const Reading mistyped = read(
      TiffBuilder().ifd0(0x0112, u32s({6})).ifd0(0x0112, u16s({3})).build(), SourceFormat::Tiff);
  ASSERT_TRUE(mistyped.result);
  // The 32-bit entry comes first and leaves the orientation empty; the valid 3 after it reaches
  // just the map.
  EXPECT_FALSE(mistyped.result->orientation);
  EXPECT_EQ(mistyped.result->map.at("Orientation"), "Upside down");
  EXPECT_EQ(mistyped.warnings, std::vector<std::string>{kOrientationWarning});
}

TEST(ExifReader, WarningsGoToStandardErrorByDefault) {
  const auto tiff = TiffBuilder().ifd0(0x0112, u32s({6})).build();
  ::testing::internal::CaptureStderr();
  // With no callback given, each warning goes to standard error as one line.
  const auto result = read_exif(tiff, SourceFormat::Tiff);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), kOrientationWarning + "\n");
  ASSERT_TRUE(result);
  // A mistyped value keeps its field, with an empty text.
  EXPECT_EQ(result->map.at("Orientation"), "");
}

TEST(ExifReader, LoopingSubDirectoryPointersAreReadOnce) {
  // Both pointers of IFD0 lead back to IFD0; its pointers are not followed a second time.
  const auto self = TiffBuilder()
                        .ifd0(0x0112, u16s({3}))
                        .raw(ExifDirectory::Ifd0, 0x8769, 4, 1, 8)
                        .raw(ExifDirectory::Ifd0, 0x8825, 4, 1, 8)
                        .build();
  std::vector<std::string> warnings;
  const auto entries = parse_exif_ifds(self, warnings);
  ASSERT_TRUE(entries.ok());
  using D = ExifDirectory;
  // IFD0 at offset 8 has three entries and is read once under each directory name, which makes
  // nine.
  EXPECT_EQ(directories(entries.value()),
            (std::vector<D>{D::Ifd0, D::Ifd0, D::Ifd0, D::Exif, D::Exif, D::Exif, D::Gps, D::Gps,
                            D::Gps}));
  const Reading r = read(self, SourceFormat::Tiff);
  ASSERT_TRUE(r.result);
  EXPECT_EQ(r.result->orientation, 3);
  EXPECT_EQ(r.result->map.at("This image has an Exif SubIFD"), "8");

  // An Exif directory pointing at itself.
  TiffBuilder probe;
  // The pointer value of 0 is a placeholder; this build is needed just for the offset of the Exif
  // directory.
  probe.ifd0(0x0110, ascii("M")).exif(0x8769, u32s({0}));
  probe.build();
  const auto looped = TiffBuilder()
                          .ifd0(0x0110, ascii("M"))
                          .raw(ExifDirectory::Exif, 0x8769, 4, 1, probe.exif_offset())
                          .build();
  const auto looped_entries = parse_exif_ifds(looped, warnings);
  ASSERT_TRUE(looped_entries.ok());
  // The three are Model, the pointer in IFD0 and the pointer in the Exif directory. The last is
  // listed as an entry but not followed.
  EXPECT_EQ(looped_entries.value().size(), 3u);
}

TEST(ExifReader, ManySubDirectoryPointersStayBounded) {
  constexpr int kPointers = 2000;
  auto build = [](uint32_t target) {
    TiffBuilder b;
    // Together with the pointer the builder adds, 2001 pointers lead to one directory of 100
    // entries. Followed without a limit, they would give 2001 + 2001 * 100 = 202101 entries.
    for (int i = 0; i < kPointers; ++i) b.raw(ExifDirectory::Ifd0, 0x8769, 4, 1, target);
    for (uint16_t t = 0; t < 100; ++t) b.exif(0x1000 + t, u16s({t}));
    return b;
  };
  TiffBuilder probe = build(0);
  probe.build();
  const auto tiff = build(probe.exif_offset()).build();
  std::vector<std::string> warnings;
  const auto entries = parse_exif_ifds(tiff, warnings);
  ASSERT_TRUE(entries.ok());
  EXPECT_LE(entries.value().size(), kMaxExifEntries);
  // The reader may stop in the middle of a directory or before one that no longer fits; either way
  // it ends less than one directory of 100 entries below the limit.
  EXPECT_GT(entries.value().size(), kMaxExifEntries - 100);
}

}  // namespace
}  // namespace imgbind::exif
