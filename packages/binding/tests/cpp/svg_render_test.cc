/*
 * Renders small SVG documents through render_svg and checks the raster's size and pixels, or the
 * exact error text. Documents built by svg go as text through render, which rendered wraps for
 * documents that must draw and failure for those that must not; the tests of byte input call
 * render_svg directly. Pixels are read as straight RGBA, four bytes each, so expected colours are
 * not premultiplied. RedFiles puts red pictures and a stylesheet on disk, and any_red then shows
 * whether a document managed to pull one in. Two tests also capture stderr and require it to stay
 * empty.
 */
#include <cairo.h>
#include <gtest/gtest.h>
#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "corpus.h"
#include "transformer/svg/render_svg.h"

namespace imgbind::transformer::svg {
namespace {

// The span is a view, not a copy, so the text behind it must outlive the call that reads it.
std::span<const uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// The second argument of render_svg says that the input is text; a null background leaves the
// option at its default.
Result<SvgRaster> render(std::string_view doc, const char* background = nullptr) {
  SvgOptions options;
  if (background) options.background = background;
  return render_svg(bytes_of(doc), true, options);
}

// A failed render is recorded without stopping the test and yields an empty raster, which
// all_pixels answers with false.
SvgRaster rendered(std::string_view doc, const char* background = nullptr) {
  auto raster = render(doc, background);
  EXPECT_TRUE(raster.ok()) << (raster.ok() ? "" : raster.error().reason);
  return raster.ok() ? std::move(raster).value() : SvgRaster{};
}

// A document that renders gives the marker "(rendered)", so a comparison with the expected reason
// fails with a readable message.
std::string failure(std::string_view doc, const char* background = nullptr) {
  auto raster = render(doc, background);
  if (raster.ok()) return "(rendered)";
  EXPECT_EQ(raster.error().status, Status::GenericFailure);
  return raster.error().reason;
}

// The size string lands in the root tag as it is, so it can carry any attributes, such as a
// viewBox or an xml:base.
std::string svg(const std::string& size, const std::string& body = "") {
  return "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' " +
         size + ">" + body + "</svg>";
}

// The caller must keep x and y inside the raster, since nothing checks them here. In a raster 1600
// wide, pixel (800, 800) starts at byte (800 * 1600 + 800) * 4 = 5123200; size_t keeps that
// product from wrapping at 32 bits.
std::array<uint8_t, 4> pixel(const SvgRaster& r, uint32_t x, uint32_t y) {
  const uint8_t* p = r.rgba.data() + (size_t{y} * r.width + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

// An empty raster counts as a mismatch; otherwise a failed render would pass as uniformly
// coloured.
bool all_pixels(const SvgRaster& r, std::array<uint8_t, 4> value) {
  for (size_t i = 0; i < r.rgba.size(); i += 4) {
    if (std::memcmp(r.rgba.data() + i, value.data(), 4) != 0) return false;
  }
  return !r.rgba.empty();
}

// The bound is the worst case, so the compressor cannot run out of room; the second resize trims
// the buffer to the bytes really written.
std::vector<uint8_t> gzip(std::string_view text, int level = 9) {
  libdeflate_compressor* c = libdeflate_alloc_compressor(level);
  std::vector<uint8_t> out(libdeflate_gzip_compress_bound(c, text.size()));
  out.resize(libdeflate_gzip_compress(c, text.data(), text.size(), out.data(), out.size()));
  libdeflate_free_compressor(c);
  return out;
}

// Three bytes form a 24-bit number that is cut into four 6-bit indexes, with '=' for missing
// bytes. The single byte 0x4D gives n = 0x4D0000, indexes 19 and 16, and so "TQ==".
std::string base64(const std::vector<uint8_t>& in) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < in.size(); i += 3) {
    const uint32_t n = uint32_t{in[i]} << 16 | (i + 1 < in.size() ? in[i + 1] << 8 : 0) |
                       (i + 2 < in.size() ? in[i + 2] : 0);
    out += kAlphabet[n >> 18];
    out += kAlphabet[(n >> 12) & 63];
    out += i + 1 < in.size() ? kAlphabet[(n >> 6) & 63] : '=';
    out += i + 2 < in.size() ? kAlphabet[n & 63] : '=';
  }
  return out;
}

// Files that documents try to reach; each would paint something red.
struct RedFiles {
  std::string png = testing::TempDir() + "svg_red.png";
  std::string svg = testing::TempDir() + "svg_red.svg";
  std::string css = testing::TempDir() + "svg_red.css";

  RedFiles() {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 4, 4);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_write_to_png(s, png.c_str());
    cairo_surface_destroy(s);
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before a test uses it. The ids g and r are what the outside references below point at.
    std::ofstream(svg) << "<svg xmlns='http://www.w3.org/2000/svg'><linearGradient id='g'><stop "
                          "stop-color='red'/></linearGradient><rect id='r' width='10' "
                          "height='10' fill='red'/></svg>";
    // The rectangles drawn against this sheet set no fill and are black by default, so red can
    // come only from the sheet.
    std::ofstream(css) << "rect { fill: red !important; }";
  }
};

// Blue is not looked at, and the limits leave room for blending. The black and blue that the
// documents draw themselves fail the test on the first channel.
bool any_red(const SvgRaster& r) {
  for (size_t i = 0; i < r.rgba.size(); i += 4) {
    if (r.rgba[i] > 200 && r.rgba[i + 1] < 50 && r.rgba[i + 3] > 0) return true;
  }
  return false;
}

TEST(SvgRender, CanvasIsTheDocumentSizeDoubledUntilBothSidesReach1000) {
  struct Case {
    const char* size;
    uint32_t w, h;
  };
  // 100 needs four doublings to reach 1600. 1000 x 999 is doubled once more because one side is
  // still short, and 300 x 2000 takes two doublings, to 1200 x 8000, because of its short side.
  // 0.4 ends at 1024, as a side of 1 would after ten doublings. With no size at all the result
  // equals that of 100 x 100.
  for (const Case& c :
       {Case{"width='100' height='100'", 1600, 1600}, Case{"width='1000' height='999'", 2000, 1998},
        Case{"width='0.4' height='0.4'", 1024, 1024}, Case{"width='300' height='2000'", 1200, 8000},
        Case{"width='1000' height='1000'", 1000, 1000}, Case{"viewBox='0 0 50 20'", 3200, 1280},
        Case{"", 1600, 1600}}) {
    SCOPED_TRACE(c.size);
    const SvgRaster r = rendered(svg(c.size));
    EXPECT_EQ(r.width, c.w);
    EXPECT_EQ(r.height, c.h);
    EXPECT_EQ(r.rgba.size(), size_t{c.w} * c.h * 4);
  }
}

TEST(SvgRender, DrawingIsScaledToFillTheCanvas) {
  const SvgRaster r =
      rendered(svg("width='100' height='100'", "<circle cx='50' cy='50' r='10' fill='#0000ff'/>"));
  // The box starts inverted, so a blank raster would give a sum of 1600 + 0 and miss the expected
  // 1599. A circle from column 640 to 959 gives 640 + 959 = 1599 and a difference of 319, which
  // the tolerance of 2 admits along with soft edges.
  uint32_t min_x = r.width, max_x = 0, min_y = r.height, max_y = 0;
  for (uint32_t y = 0; y < r.height; ++y) {
    for (uint32_t x = 0; x < r.width; ++x) {
      if (pixel(r, x, y)[3] == 0) continue;
      min_x = std::min(min_x, x), max_x = std::max(max_x, x);
      min_y = std::min(min_y, y), max_y = std::max(max_y, y);
    }
  }
  // Radius 10 of 100 is 160 of 1600 pixels, centred on 800.
  EXPECT_EQ(min_x + max_x, 1599u);
  EXPECT_EQ(min_y + max_y, 1599u);
  EXPECT_NEAR(max_x - min_x, 320, 2);
  EXPECT_EQ(pixel(r, 800, 800), (std::array<uint8_t, 4>{0, 0, 255, 255}));
}

TEST(SvgRender, LargeCanvasesAreDrawnWhole) {
  // 9000 x 1000 pixels: wider than one tile; the stripe must run through every tile.
  const SvgRaster r = rendered(
      svg("width='9000' height='1000'", "<rect y='400' width='9000' height='200' fill='lime'/>"));
  // The loop reads up to the raster's width, so a wrong width has to stop the test here. Both
  // sides already reach 1000, hence document units equal pixels: row 500 lies in the stripe, row
  // 300 above it.
  ASSERT_EQ(r.width, 9000u);
  for (uint32_t x = 0; x < r.width; x += 97) {
    EXPECT_EQ(pixel(r, x, 500), (std::array<uint8_t, 4>{0, 255, 0, 255})) << x;
    EXPECT_EQ(pixel(r, x, 300)[3], 0) << x;
  }
}

TEST(SvgRender, BackgroundFillsWhatIsNotDrawn) {
  const std::string doc = svg("width='10' height='10'");
  EXPECT_TRUE(all_pixels(rendered(doc), {0, 0, 0, 0}));
  EXPECT_TRUE(all_pixels(rendered(doc, "red"), {255, 0, 0, 255}));
  EXPECT_TRUE(all_pixels(rendered(doc, "red  "), {255, 0, 0, 255}));
  // Premultiplied on the canvas, straight again in the result.
  EXPECT_TRUE(all_pixels(rendered(doc, "rgba(0, 0, 255, 0.5)"), {0, 0, 255, 128}));
  // Premultiplying rounds, yet these channels have to come back exactly: 0x12 is 18, becomes 9 at
  // alpha 128, and 9 * 255 / 128 rounds to 18 again.
  EXPECT_TRUE(all_pixels(rendered(doc, "#12345680"), {0x12, 0x34, 0x56, 0x80}));
  // Trailing blanks are accepted, other trailing text is not. Positions count from one, so the x
  // is at 5.
  EXPECT_EQ(failure(doc, "red x"), "unexpected data at position 5");
  EXPECT_EQ(failure(doc, "nocolour"), "invalid ident");
}

TEST(SvgRender, ShapesDrawOverTheBackground) {
  const SvgRaster r = rendered(
      svg("width='10' height='10'", "<rect width='5' height='10' fill='black' opacity='0.5'/>"),
      "white");
  // Ten units become 1280 pixels, so the rectangle ends at column 640: 200 is inside, 1200
  // outside. Half black over white is 127.5, hence the tolerance, and the opaque background keeps
  // alpha at 255.
  const auto half = pixel(r, 200, 500);
  EXPECT_NEAR(half[0], 128, 1);
  EXPECT_EQ(half[3], 255);
  EXPECT_EQ(pixel(r, 1200, 500), (std::array<uint8_t, 4>{255, 255, 255, 255}));
}

TEST(SvgRender, DocumentErrorsComeBeforeColourErrors) {
  // Document and colour are both wrong in these calls, so the text shows which error is reported
  // first. The second document parses and fails on its canvas: ten doublings bring a width of 1 to
  // 1024 and a height of 4000 to 4096000.
  EXPECT_EQ(failure("<svg", "red x").rfind("SVG data parsing failed cause ", 0), 0u);
  EXPECT_EQ(failure(svg("width='1' height='4000'"), "red x"),
            "SVG canvas of 1024 x 4096000 pixels exceeds the memory limit");
  EXPECT_EQ(failure(svg("width='0' height='5'"), "nocolour"), "SVG has an invalid size");
}

TEST(SvgRender, TextDrawsNothing) {
  const SvgRaster r = rendered(svg("width='100' height='100'",
                                   "<text x='0' y='50' font-size='60' fill='black'>Hello</text>"
                                   "<rect x='90' width='10' height='10' fill='black'/>"));
  // The scale is 16, so the rectangle covers columns 1440 to 1599 and rows 0 to 159. Finding it
  // proves that drawing went on after the text; the loop then samples the area where the letters
  // would stand.
  EXPECT_EQ(pixel(r, 1500, 50)[3], 255);
  for (uint32_t y = 0; y < 1000; y += 10) {
    for (uint32_t x = 0; x < 1400; x += 10) ASSERT_EQ(pixel(r, x, y)[3], 0) << x << "," << y;
  }
}

TEST(SvgRender, GzipIsInflatedOnlyForBytes) {
  const std::string doc = svg("width='10' height='10'", "<rect width='10' height='10'/>");
  const auto packed = gzip(doc);
  auto from_bytes = render_svg(packed, false, {});
  ASSERT_TRUE(from_bytes.ok()) << from_bytes.error().reason;
  EXPECT_TRUE(all_pixels(from_bytes.value(), {0, 0, 0, 255}));
  // The same bytes as text are no XML.
  const std::string as_text(packed.begin(), packed.end());
  auto from_text = render_svg(bytes_of(as_text), true, {});
  ASSERT_FALSE(from_text.ok());
  EXPECT_EQ(from_text.error().reason.rfind("SVG data parsing failed cause ", 0), 0u);
}

TEST(SvgRender, ByteInputMustBeUtf8) {
  // The byte E9 opens a multi-byte sequence in UTF-8, but a '<' follows it, so the input is
  // malformed.
  auto latin1 = render_svg(bytes_of(svg("", "<title>\xE9</title>")), false, {});
  ASSERT_FALSE(latin1.ok());
  EXPECT_EQ(latin1.error().reason, "provided data has not an UTF-8 encoding");
}

TEST(SvgRender, HostileDocumentsFailCleanly) {
  testing::internal::CaptureStderr();
  // 80 MiB of blanks inside a document, packed into about 80 KB.
  const std::string bomb =
      "<svg xmlns='http://www.w3.org/2000/svg'>" + std::string(80u << 20, ' ') + "</svg>";
  // The stream is valid gzip, so this error text also covers input that merely inflates too far.
  auto inflated = render_svg(gzip(bomb, 1), false, {});
  ASSERT_FALSE(inflated.ok());
  EXPECT_EQ(inflated.error().reason, "provided data has a malformed GZip content");

  // Sizes beyond 32 bits appear in the message as the largest 32-bit value instead of wrapping to
  // something small.
  EXPECT_EQ(failure(svg("width='1e30' height='1e30'")),
            "SVG canvas of 4294967295 x 4294967295 pixels exceeds the memory limit");
  std::string many = "<svg xmlns='http://www.w3.org/2000/svg'>";
  // The root counts as well, which makes 1,000,001 elements.
  for (int i = 0; i < 1'000'000; ++i) many += "<g/>";
  EXPECT_EQ(failure(many + "</svg>"), "the maximum number of SVG elements has been reached");
  EXPECT_EQ(failure("<!DOCTYPE svg [<!ENTITY xxe SYSTEM 'file:///etc/passwd'>]>" +
                    svg("", "<title>&xxe;</title>"))
                .rfind("SVG data parsing failed cause Entity 'xxe' not defined", 0),
            0u);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(SvgRender, NothingIsLoadedFromOutsideTheDocument) {
  const RedFiles files;
  const std::vector<uint8_t> png = test::read_file(files.png);
  const std::string size = "width='10' height='10'";
  const std::string image = "<image width='10' height='10' ";
  auto data_url = [](const std::string& type, const std::vector<uint8_t>& bytes) {
    return "data:" + type + ";base64," + base64(bytes);
  };

  // The embedded copy draws, so the checks below would see a drawn file.
  EXPECT_TRUE(all_pixels(rendered(svg(size, image + "href='" + data_url("image/png", png) + "'/>")),
                         {255, 0, 0, 255}));
  testing::internal::CaptureStderr();
  // With this base the bare file name in the loop would resolve to the red picture in the
  // temporary directory.
  const std::string base = " xml:base='file://" + testing::TempDir() + "'";
  // The picture is named as a URL, as a path and as a bare name. rendered also expects success, so
  // an outside reference has to be skipped and must not fail the document.
  for (const std::string& href : {"file://" + files.png, files.png, std::string("svg_red.png")}) {
    SCOPED_TRACE(href);
    EXPECT_FALSE(any_red(rendered(svg(size, image + "href='" + href + "'/>"))));
    EXPECT_FALSE(any_red(rendered(svg(size + base, image + "xlink:href='" + href + "'/>"))));
    // The same reference inside an embedded SVG: the rule has to hold for documents within data
    // URLs too.
    const std::string nested = svg(size, image + "href='" + href + "'/>");
    EXPECT_FALSE(any_red(rendered(svg(
        size,
        image + "href='" + data_url("image/svg+xml", {nested.begin(), nested.end()}) + "'/>"))));
  }
  const std::string red_svg = "file://" + files.svg;
  EXPECT_FALSE(any_red(rendered(svg(size, "<use href='" + red_svg + "#r'/>"))));
  // Blue is the fallback paint for a reference that does not resolve, so red would mean that the
  // gradient was read from the file.
  EXPECT_FALSE(any_red(
      rendered(svg(size, "<rect width='10' height='10' fill='url(" + red_svg + "#g) blue'/>"))));
  EXPECT_FALSE(any_red(rendered(svg(size, "<style>@import url('file://" + files.css +
                                              "');</style><rect width='10' height='10'/>"))));
  // The instruction has to stand before the root element, so it is put in front of what svg
  // returns.
  EXPECT_FALSE(
      any_red(rendered("<?xml-stylesheet href='file://" + files.css + "' type='text/css'?>" +
                       svg(size, "<rect width='10' height='10'/>"))));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace imgbind::transformer::svg
