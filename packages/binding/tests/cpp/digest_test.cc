// The exact operations and the encoders whose bytes are ours, run on small generated
// images and hashed. The expected digests live in digests.tsv and must hold on every
// target (x86_64 natively, aarch64 under qemu): a digest that differs names the operation,
// its arguments and the layout. blur, unsharpen and huerotate go through the maths
// library's exp, sin and cos, whose last bit a C library may choose; glibc gives the same
// bits on both targets, so they are compared by digest too. A C library that differs
// would need those three compared sample by sample, within one unit in the last place.
//
// After a change that alters output bytes on purpose, write the table afresh (from the
// repository root, after `npm run build`) with
//   IMGBIND_DIGESTS_OUT=$PWD/packages/binding/tests/cpp/digests.tsv
//   build/release/packages/binding/tests/imgbind_core_tests --gtest_filter='Digests.*'
// on one line, then check that `npm run test:aarch64` agrees.

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "codec/image_error.h"
#include "common/layout_dispatch.h"
#include "common/rgba8_reading.h"
#include "encode_support.h"
#include "resize_request.h"
#include "transformer/encode/encode_step.h"
#include "transformer/geometry/orientation.h"
#include "transformer/geometry/resize_phase.h"
#include "transformer/geometry/resize_rules.h"
#include "transformer/image/working_image.h"
#include "transformer/ops/operations.h"
#include "transformer/ops/overlay_blend.h"
#include "transformer/resample/fast_resize_common.h"

namespace imgbind::transformer {
namespace {

using imgbind::testing::kAllLayouts;

// FNV-1a: the byte goes in before the multiplication, and the product wraps modulo 2^64. The
// result depends on the order of the bytes, so callers must feed them in a fixed order. hex reads
// the state without ending the stream.
class Fnv1a64 {
 public:
  void byte(uint8_t b) {
    hash_ ^= b;
    hash_ *= 0x100000001b3ull;
  }
  void bytes(std::span<const uint8_t> data) {
    for (uint8_t b : data) byte(b);
  }
  // Little-endian whatever the host, so the digest is the same everywhere.
  void u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) byte(static_cast<uint8_t>(v >> (8 * i)));
  }
  std::string hex() const {
    // Sixteen digits and the terminating zero. Leading zeros are kept, so digests have a fixed
    // width.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash_));
    return text;
  }

 private:
  uint64_t hash_ = 0xcbf29ce484222325ull;
};

// Layout, width and height go in ahead of the samples, so a 9 × 13 image is told from a 13 × 9 one
// with the same samples. The layout enters as its enum number: renumbering ColorType changes image
// digests even when no pixel does.
std::string image_digest(const DecodedImage& image) {
  Fnv1a64 h;
  h.u32(static_cast<uint32_t>(image.layout));
  h.u32(image.width);
  h.u32(image.height);
  std::visit(
      [&](const auto& samples) {
        // By value: with a reference, decltype(s) would be a reference type, neither comparison
        // would match, and integers would fall into the float branch.
        for (auto s : samples) {
          if constexpr (std::is_same_v<decltype(s), uint8_t>) {
            h.byte(s);
          } else if constexpr (std::is_same_v<decltype(s), uint16_t>) {
            h.byte(static_cast<uint8_t>(s));
            h.byte(static_cast<uint8_t>(s >> 8));
          } else {
            // Processors disagree on the sign and payload of a NaN they make; any NaN is one.
            h.u32(std::isnan(s) ? 0x7fc00000u : std::bit_cast<uint32_t>(s));
          }
        }
      },
      image.samples);
  return h.hex();
}

std::string bytes_digest(std::span<const uint8_t> bytes) {
  Fnv1a64 h;
  h.bytes(bytes);
  return h.hex();
}

// A failure is part of the table too, by its text.
std::string error_digest(const Error& error) {
  // The prefix has letters outside a to f, so a failure never equals the digest of an image or of
  // encoded bytes. Rewording an error message changes its digest.
  return "error-" +
         bytes_digest({reinterpret_cast<const uint8_t*>(error.reason.data()), error.reason.size()});
}

// Repeatable noise: unsigned arithmetic wraps, so the same position, channel and seed give the
// same value on any target. The multiplications bind tighter than the ^ between them.
uint32_t mix(uint32_t x, uint32_t y, uint32_t c, uint32_t seed) {
  uint32_t v = x * 0x9e3779b1u ^ y * 0x85ebca77u ^ c * 0xc2b2ae3du ^ seed * 0x27d4eb2fu;
  // Callers keep the low 8 bits, and the low bits of a product depend only on the low bits of its
  // factors. The shifts bring the high bits down so that they count too.
  v ^= v >> 15;
  v *= 0x2c1b3c6du;
  v ^= v >> 12;
  return v;
}

// A gradient with noise on top (so blur, unsharpen and the resamplers meet both edges and
// flat runs), fully transparent and fully opaque pixels, and for the float layouts samples
// outside [0, 1] and a NaN.
DecodedImage generated_image(ColorType layout, uint32_t width, uint32_t height, uint32_t seed) {
  const bool alpha_layout = has_alpha(layout);
  return testing::make_typed_image(
      layout, width, height, [&]<class T, unsigned C>(uint32_t x, uint32_t y, unsigned c) {
        // Steps that wrap at 256 and so make edges: along row 0, channel 0 climbs by 29 to 232 at
        // x = 8, then drops to 5 at x = 9.
        const uint32_t smooth = (x * 29 + y * 17 + c * 71) % 256;
        // Three parts gradient to one part noise. The largest sum, 255 × 3 + 255 = 1020, divides
        // to 255, so level stays within a byte.
        const uint32_t level = (smooth * 3 + (mix(x, y, c, seed) & 255)) / 4;
        double unit = level / 255.0;
        const bool alpha = alpha_layout && c == C - 1;
        if (alpha && x == 1 && y == 1) unit = 0;
        if (alpha && x == 2 && y == 1) unit = 1;
        if constexpr (std::is_same_v<T, float>) {
          float s = static_cast<float>(unit);
          // Comes after the alpha rules and covers alpha too: this pixel has -0.125 in each
          // channel but the first. The NaN below sits in one channel of one pixel, so how far a
          // filter spreads it shows in the digest.
          if (x == 3 && y == 0) s = c == 0 ? 1.25f : -0.125f;
          if (x == 4 && y == 2 && c == 0) s = std::numeric_limits<float>::quiet_NaN();
          return s;
        } else {
          const double top = std::numeric_limits<T>::max();
          // Low byte of a 16-bit sample, drawn with another seed. 65280 is 255 × 256, so level 200
          // becomes 51200 plus 0 to 255, and the largest sum is exactly 65535. An operation that
          // drops to 8 bits on the way loses this byte, which changes the digest.
          const uint32_t low = mix(x, y, c, seed + 1) & 0xff;
          return static_cast<T>(std::is_same_v<T, uint16_t> ? std::lround(unit * 65280) + low
                                                            : std::lround(unit * top));
        }
      });
}

// Unequal, so an exchange of width and height shows. The overlay placements overhang these sides,
// and a change here alters digests in every group.
constexpr uint32_t kWidth = 13;
constexpr uint32_t kHeight = 9;

DecodedImage source_image(ColorType layout) {
  return generated_image(layout, kWidth, kHeight, static_cast<uint32_t>(layout));
}

std::string name_of(ColorType layout) { return std::string(color_type_name(layout)); }

// name is the key in digests.tsv, so renaming a case orphans its row. run does the image work
// later and returns the digest; it must own what it captures, because the function that built the
// case has returned by then.
struct Case {
  std::string name;
  std::function<std::string()> run;
};

// For operations that change an image in place. Each call starts from a fresh source, so no case
// sees another's result. On failure the error alone is hashed, not the image as it was left.
template <class F>
std::string image_outcome(ColorType layout, F&& change) {
  DecodedImage image = source_image(layout);
  Result<Unit> done = change(image);
  return done.ok() ? image_digest(image) : error_digest(done.error());
}

void add_pixel_operations(std::vector<Case>& cases) {
  using Op = std::function<Result<Unit>(DecodedImage&)>;
  const std::array<float, 9> smooth = {0.0625f, 0.125f,  0.0625f, 0.125f, 0.25f,
                                       0.125f,  0.0625f, 0.125f,  0.0625f};
  // These add up to 1.5, where the smooth weights add up to 1. Turned by 180 degrees they differ,
  // the corners being -1 and -0.3, so a flipped kernel would show.
  const std::array<float, 9> edges = {-1.0f, -0.5f, 0.0f, -0.5f, 3.3f, 0.25f, 0.0f, 0.25f, -0.3f};
  // The arguments are part of the name, so change both together. The kernels are captured by value
  // because the cases outlive this function.
  const std::vector<std::pair<std::string, Op>> ops = {
      {"grayscale", [](DecodedImage& i) { return grayscale(i); }},
      {"invert", [](DecodedImage& i) { return invert(i); }},
      {"adjustContrast=25.5", [](DecodedImage& i) { return adjust_contrast(i, 25.5f); }},
      {"adjustContrast=-60", [](DecodedImage& i) { return adjust_contrast(i, -60.0f); }},
      {"blur=0.7", [](DecodedImage& i) { return blur(i, 0.7f); }},
      {"blur=2.5", [](DecodedImage& i) { return blur(i, 2.5f); }},
      {"unsharpen=1.3,4", [](DecodedImage& i) { return unsharpen(i, 1.3f, 4); }},
      {"unsharpen=2,0", [](DecodedImage& i) { return unsharpen(i, 2.0f, 0); }},
      {"filter3x3=smooth", [=](DecodedImage& i) { return filter3x3(i, smooth); }},
      {"filter3x3=edges", [=](DecodedImage& i) { return filter3x3(i, edges); }},
      {"brighten=45", [](DecodedImage& i) { return brighten(i, 45); }},
      {"brighten=-70", [](DecodedImage& i) { return brighten(i, -70); }},
      {"huerotate=47", [](DecodedImage& i) { return huerotate(i, 47); }},
      {"huerotate=-200", [](DecodedImage& i) { return huerotate(i, -200); }},
  };
  for (const auto& [op_name, op] : ops) {
    for (ColorType layout : kAllLayouts) {
      // op = op copies the function into the case, since the ops vector ends with this call.
      cases.push_back({"ops/" + op_name + "/" + name_of(layout),
                       [layout, op = op] { return image_outcome(layout, op); }});
    }
  }
}

void add_orientations(std::vector<Case>& cases) {
  // The eight EXIF orientation values. Those with a quarter turn make 9 × 13 out of 13 × 9, which
  // the digest sees through its width and height.
  for (int value = 1; value <= 8; ++value) {
    for (ColorType layout : kAllLayouts) {
      cases.push_back(
          {"orientation/" + std::to_string(value) + "/" + name_of(layout), [layout, value] {
             auto oriented = orient_image(source_image(layout), static_cast<Orientation>(value));
             return oriented.ok() ? image_digest(*oriented) : error_digest(oriented.error());
           }});
    }
  }
}

template <class Filter>
struct SizeRequest {
  std::string name;
  ResizeRequest<Filter> request;
};

template <class Filter>
std::vector<SizeRequest<Filter>> size_requests() {
  // Against the 13 × 9 source, 7x5 shrinks both sides, 30x11 asks for more of both, 6x20 for less
  // width and more height, and 19 leaves the height open. The callers fill in the filter.
  const auto make = imgbind::testing::resize_to<Filter>;
  return {{"7x5-fill", make(7, 5, ResizeFit::Fill)},
          {"30x11-cover", make(30, 11, std::nullopt)},
          {"6x20-inside", make(6, 20, ResizeFit::Inside)},
          {"19", make(19, std::nullopt, std::nullopt)}};
}

std::string working_outcome(const DecodedImage& source,
                            const std::function<VoidResult<>(WorkingImage&)>& phase) {
  // The source is borrowed and must outlive this call. A temporary passed as the argument does,
  // since it lives to the end of the full expression, and the digest is taken before that.
  WorkingImage work = WorkingImage::borrowing(source);
  VoidResult<> done = phase(work);
  return done.ok() ? image_digest(work.view()) : error_digest(done.error());
}

void add_resizes(std::vector<Case>& cases) {
  const std::pair<std::string, ResizeFilterType> filters[] = {
      {"Nearest", ResizeFilterType::Nearest},
      {"Triangle", ResizeFilterType::Triangle},
      {"CatmullRom", ResizeFilterType::CatmullRom},
      {"Gaussian", ResizeFilterType::Gaussian},
      {"Lanczos3", ResizeFilterType::Lanczos3}};
  for (const auto& [filter_name, filter] : filters) {
    for (SizeRequest<ResizeFilterType> size : size_requests<ResizeFilterType>()) {
      size.request.filter = filter;
      for (ColorType layout : kAllLayouts) {
        cases.push_back({"resize/" + filter_name + "/" + size.name + "/" + name_of(layout),
                         [layout, request = size.request] {
                           return working_outcome(source_image(layout), [&](WorkingImage& w) {
                             return resize_phase(w, request);
                           });
                         }});
      }
    }
  }
}

// Callback behind RgbaRows. The context pointer carries no type, so it must be the address of a
// DecodedImage, as portable_fast_resize sets it.
void read_rows(const RgbaRows& rows, uint32_t y, uint32_t x_begin, uint32_t x_end, uint8_t* out) {
  read_rgba8_row(*static_cast<const DecodedImage*>(rows.context), y, x_begin, x_end, out);
}

// The portable passes, which targets without SSE2 run, straight from the resampler: the
// same digest as the phase is expected of them on every target.
std::string portable_fast_resize(const DecodedImage& source,
                                 const ResizeRequest<FastResizeFilter>& request) {
  // Plans the resize from the same request, allocates the Rgba8 result, then hands the resampler a
  // row reader that points at source. Since the digest covers layout and size, those must agree
  // with the phase as well as the samples.
  const FastResizePlan plan = plan_fast_resize({source.width, source.height}, request);
  auto out = allocate_working_image(ColorType::Rgba8, plan.destination.width,
                                    plan.destination.height, phase_allowance(source), true);
  if (!out.ok()) return error_digest(out.error());
  const RgbaRows rows{source.width, source.height, &source, read_rows};
  VoidResult<> done = fast_resize_detail::fast_resize_portable(
      rows, plan.region, plan.filter, codec::image_bytes(*out), plan.destination.width,
      plan.destination.height);
  return done.ok() ? image_digest(*out) : error_digest(done.error());
}

void add_fast_resizes(std::vector<Case>& cases) {
  const std::pair<std::string, FastResizeFilter> filters[] = {
      {"Box", FastResizeFilter::Box},           {"Bilinear", FastResizeFilter::Bilinear},
      {"Hamming", FastResizeFilter::Hamming},   {"CatmullRom", FastResizeFilter::CatmullRom},
      {"Mitchell", FastResizeFilter::Mitchell}, {"Lanczos3", FastResizeFilter::Lanczos3}};
  for (const auto& [filter_name, filter] : filters) {
    for (SizeRequest<FastResizeFilter> size : size_requests<FastResizeFilter>()) {
      size.request.filter = filter;
      for (ColorType layout : kAllLayouts) {
        const std::string name =
            "fastResize/" + filter_name + "/" + size.name + "/" + name_of(layout);
        cases.push_back({name, [layout, name, request = size.request] {
                           const DecodedImage source = source_image(layout);
                           // The phase's digest is the one the table records. The portable passes
                           // are held against it directly, so a mismatch is reported even while
                           // the table is being written, and the case still returns its digest.
                           const std::string digest = working_outcome(source, [&](WorkingImage& w) {
                             return fast_resize_phase(w, request);
                           });
                           EXPECT_EQ(portable_fast_resize(source, request), digest) << name;
                           return digest;
                         }});
      }
    }
  }
}

void add_overlays(std::vector<Case>& cases) {
  struct Placement {
    ColorType layout;
    uint32_t width, height;
    int64_t x, y;
  };
  // Offsets on the 13 × 9 base. The first image covers columns -2 to 3, over the left edge; the
  // second columns 10 to 13 and rows -1 to 2, over the right and top edges; the third columns -1
  // to 13 and rows -1 to 9, the whole base and one pixel more on each side.
  const Placement placements[] = {{ColorType::Rgba8, 6, 5, -2, 3},
                                  {ColorType::La16, 4, 4, 10, -1},
                                  {ColorType::Rgba32F, 15, 11, -1, -1}};
  for (const Placement& p : placements) {
    for (ColorType layout : kAllLayouts) {
      cases.push_back({"overlay/" + name_of(p.layout) + "-" + std::to_string(p.width) + "x" +
                           std::to_string(p.height) + "@" + std::to_string(p.x) + "," +
                           std::to_string(p.y) + "/" + name_of(layout),
                       [layout, p] {
                         const DecodedImage top = generated_image(p.layout, p.width, p.height, 99);
                         return image_outcome(layout, [&](DecodedImage& base) {
                           return draw_overlay(base, top, p.x, p.y);
                         });
                       }});
    }
  }
}

// 18 PNG settings, 4 JPEG qualities and 6 further formats make 28, each run on each layout.
// check_group compares the number of cases with the table, so a format added here needs new rows
// there.
void add_encoders(std::vector<Case>& cases) {
  std::vector<std::pair<std::string, OutputFormat>> formats;
  const std::pair<std::string, CompressionType> levels[] = {{"Default", CompressionType::Default},
                                                            {"Fast", CompressionType::Fast},
                                                            {"Best", CompressionType::Best}};
  const std::pair<std::string, FilterType> filters[] = {{"NoFilter", FilterType::NoFilter},
                                                        {"Sub", FilterType::Sub},
                                                        {"Up", FilterType::Up},
                                                        {"Avg", FilterType::Avg},
                                                        {"Paeth", FilterType::Paeth},
                                                        {"Adaptive", FilterType::Adaptive}};
  for (const auto& [level_name, level] : levels) {
    for (const auto& [filter_name, filter] : filters) {
      formats.push_back({"png/" + level_name + "/" + filter_name, output::Png{level, filter}});
    }
  }
  for (uint32_t quality : {1u, 50u, 90u, 100u}) {
    formats.push_back({"jpeg/" + std::to_string(quality), output::Jpeg{quality}});
  }
  formats.push_back({"bmp", output::Bmp{}});
  formats.push_back({"ico", output::Ico{}});
  formats.push_back({"tiff", output::Tiff{}});
  formats.push_back({"pnm", output::Pnm{}});
  formats.push_back({"tga", output::Tga{}});
  formats.push_back({"webpLossless", output::WebpLossless{}});
  for (const auto& [format_name, format] : formats) {
    for (ColorType layout : kAllLayouts) {
      cases.push_back({"encode/" + format_name + "/" + name_of(layout), [layout, format = format] {
                         // An encoder's refusal of a layout is hashed as an error, so the pair
                         // still has a row, and support that appears or vanishes shows as a
                         // changed digest.
                         auto out = encode_output(source_image(layout), format);
                         if (!out.ok()) return error_digest(out.error());
                         return bytes_digest({out->data(), out->size()});
                       }});
    }
  }
}

// The group has to be the first part of the names its function makes, because check_group counts
// table rows by that prefix. An unknown group gives an empty list.
std::vector<Case> cases_of(const std::string& group) {
  std::vector<Case> cases;
  if (group == "ops") add_pixel_operations(cases);
  if (group == "orientation") add_orientations(cases);
  if (group == "resize") add_resizes(cases);
  if (group == "fastResize") add_fast_resizes(cases);
  if (group == "overlay") add_overlays(cases);
  if (group == "encode") add_encoders(cases);
  return cases;
}

// What WriteTable goes through. A new group also needs a branch in cases_of and a TEST of its own;
// left out here, it would be missing from a rewritten table and its check would fail.
const char* const kGroups[] = {"ops", "orientation", "resize", "fastResize", "overlay", "encode"};

// name → digest; '#' starts a comment line.
std::map<std::string, std::string> read_table() {
  std::map<std::string, std::string> table;
  // A file that does not open yields no lines and so an empty table, which check_group reports.
  std::ifstream in(IMGBIND_DIGESTS);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const size_t tab = line.find('\t');
    // Lines without a tab are passed over, and of two rows with one name the later wins.
    // Everything after the tab counts, trailing blanks included.
    if (tab != std::string::npos) table[line.substr(0, tab)] = line.substr(tab + 1);
  }
  return table;
}

void check_group(const std::string& group) {
  // Keeps a stale table from failing the run that replaces it. GTEST_SKIP and ASSERT_FALSE return
  // from this function only, which is enough because its callers do nothing else.
  if (std::getenv("IMGBIND_DIGESTS_OUT")) GTEST_SKIP() << "writing the table instead";
  const std::map<std::string, std::string> table = read_table();
  ASSERT_FALSE(table.empty()) << "no digests in " << IMGBIND_DIGESTS;
  size_t expected = 0;
  // Adds 1 for each match. The slash keeps out groups whose name merely starts the same way.
  for (const auto& [name, digest] : table) expected += name.starts_with(group + "/");
  const std::vector<Case> cases = cases_of(group);
  // The loop below finds cases without a row; this count finds surplus rows without a case. As an
  // EXPECT it lets the cases still run and be named.
  EXPECT_EQ(cases.size(), expected) << "the table and the cases of " << group << " differ";
  for (const Case& c : cases) {
    const auto it = table.find(c.name);
    // Run before the lookup is judged, so the message for a missing row can state the digest.
    const std::string got = c.run();
    if (it == table.end()) {
      ADD_FAILURE() << c.name << ": not in the table (got " << got << ")";
    } else {
      EXPECT_EQ(got, it->second) << c.name;
    }
  }
}

TEST(Digests, PixelOperations) { check_group("ops"); }
TEST(Digests, Orientations) { check_group("orientation"); }
TEST(Digests, Resize) { check_group("resize"); }
TEST(Digests, FastResize) { check_group("fastResize"); }
TEST(Digests, Overlays) { check_group("overlay"); }
TEST(Digests, Encoders) { check_group("encode"); }

TEST(Digests, WriteTable) {
  const char* path = std::getenv("IMGBIND_DIGESTS_OUT");
  if (!path) GTEST_SKIP() << "set IMGBIND_DIGESTS_OUT to write the table";
  // Opening empties the file at once, so a run that is cut short leaves an incomplete table, which
  // the checks then report.
  std::ofstream out(path);
  out << "# Expected digests (FNV-1a 64) of digest_test.cc: the same on every target.\n"
         "# Written by the test itself with IMGBIND_DIGESTS_OUT set (see the test).\n";
  for (const char* group : kGroups) {
    for (const Case& c : cases_of(group)) out << c.name << '\t' << c.run() << '\n';
  }
  // Also catches a path that could not be opened, as the stream then stays in its failed state.
  ASSERT_TRUE(out.good()) << path;
}

}  // namespace
}  // namespace imgbind::transformer
