/*
 * Feeds SVG text to rewrite_svg and checks either the XML it writes back or the text of its error.
 * rewritten and error_text wrap the two outcomes and record a failure when the other one occurs.
 * The first tests pin what the rewrite drops, keeps or normalises: text, outside references,
 * entities, the root's size. The later ones pin its limits on elements, repeated drawing and
 * filter work, using small documents that would expand enormously. Several of these also accept a
 * cheaper document of the same kind, so a count that grows too strict is noticed as well.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "transformer/svg/svg_rewrite.h"

namespace imgbind::transformer::svg {
namespace {

// The root is left open, so a document built on it has to add the closing tag itself. The string
// is 63 characters long, which the error position 1:73 in ReportsDocumentErrors depends on.
constexpr const char* kOpen =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">";

// Failure gives an empty string, in which a search for unwanted text finds nothing; the recorded
// expectation is what fails the test then.
std::string rewritten(const std::string& text) {
  auto out = rewrite_svg(text, {});
  EXPECT_TRUE(out.ok()) << (out.ok() ? "" : svg_error_text(out.error()));
  return out.ok() ? out->xml : "";
}

std::string error_text(const std::string& text) {
  auto out = rewrite_svg(text, {});
  EXPECT_FALSE(out.ok());
  return out.ok() ? "" : svg_error_text(out.error());
}

// A ten-element marker and a path of 20,000 vertices for it to be drawn at.
struct MarkerFanOut {
  // The marker and its nine rectangles make ten elements.
  std::string marker = "<marker id='m'>";
  std::string path = "M0 0";
  MarkerFanOut() {
    for (int i = 0; i < 9; ++i) marker += "<rect width='1' height='1'/>";
    marker += "</marker>";
    // A minus sign also separates numbers in path data, so this is one line command with two
    // points, (1, 1) and (-1, -1). 10,000 rounds give 20,000 vertices, and a ten-element marker at
    // each of them means 200,000 elements drawn from a very short document.
    for (int i = 0; i < 10000; ++i) path += "L1 1-1-1";
  }
};

// A file the documents below try to reach.
std::string secret_file(const char* name, const char* content) {
  const std::string path = testing::TempDir() + name;
  // The stream is a temporary and closes at the end of the statement, so the content is on disk
  // before the path is handed out.
  std::ofstream(path) << content;
  return path;
}

TEST(SvgRewrite, DropsTextElementsWithTheirContent) {
  // The output is normalised, so the searches use its form and not the input's: '>' in character
  // data becomes an entity, attributes get double quotes, and empty elements get a separate end
  // tag.
  const std::string xml =
      rewritten(std::string(kOpen) +
                "<style>rect > g { fill: red }</style><text x='1'>Hi<tspan>"
                "there</tspan></text><g><rect width='1' height='1'/></g></svg>");
  EXPECT_EQ(xml.find("text"), std::string::npos);
  EXPECT_EQ(xml.find("Hi"), std::string::npos);
  EXPECT_NE(xml.find("<style>rect &gt; g { fill: red }</style>"), std::string::npos);
  EXPECT_NE(xml.find("<g><rect width=\"1\" height=\"1\"></rect></g>"), std::string::npos);
}

TEST(SvgRewrite, KeepsOnlyReferencesInsideTheDocument) {
  // Both spellings of the attribute, href and xlink:href, appear with inside and outside targets.
  // The xml:base has to go too, because it could turn a plain "#a" into a reference to another
  // file.
  const std::string xml = rewritten(
      "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
      "xml:base='file:///etc/'>"
      "<use href='#a'/><use xlink:href=' #b'/><image href='DATA:image/png;base64,AAAA'/>"
      "<use href='data:image/svg+xml;base64,AAAA#c'/>"
      "<image href='file:///etc/passwd'/><image xlink:href='/etc/passwd'/>"
      "<image href='https://example.com/x.png'/><use href='other.svg#c'/></svg>");
  // A blank before the '#' still makes an inside reference, and the value is written back
  // unchanged.
  EXPECT_NE(xml.find("href=\"#a\""), std::string::npos);
  EXPECT_NE(xml.find("xlink:href=\" #b\""), std::string::npos);
  // A picture whose header does not read is dropped like an outside reference, and a
  // `<use>` of a document in a data URL would load it past this rewrite.
  for (const char* gone : {"passwd", "example.com", "other.svg", "xml:base", "data:"}) {
    EXPECT_EQ(xml.find(gone), std::string::npos) << gone;
  }
}

TEST(SvgRewrite, ExpandsInternalEntitiesAndNeverLoadsExternalOnes) {
  // Both contents hold the word SECRET, so one search covers both ways in: a general entity used
  // in the text, and a parameter entity whose file would define leak.
  const std::string general = secret_file("svg_general_entity.txt", "GENERAL-SECRET");
  const std::string parameter =
      secret_file("svg_parameter_entity.dtd", "<!ENTITY leak \"PARAMETER-SECRET\">");
  const std::string dtd =
      "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"svg11.dtd\" [\n"
      "<!ENTITY ns \"http://www.w3.org/2000/svg\">\n"
      "<!ENTITY shape \"<rect width='3' height='3'/>\">\n"
      "<!ENTITY ext SYSTEM \"file://" +
      general + "\">\n<!ENTITY % pe SYSTEM \"file://" + parameter + "\">\n%pe;\n]>\n";
  // ns is used in an attribute and shape brings in a whole element, so internal entities must work
  // in both places. ext and leak expand to nothing, which leaves the title empty.
  const std::string xml =
      rewritten(dtd + "<svg xmlns='&ns;'>&shape;<title>&ext;&leak;</title></svg>");
  EXPECT_NE(xml.find("xmlns=\"http://www.w3.org/2000/svg\""), std::string::npos);
  EXPECT_NE(xml.find("<rect width=\"3\" height=\"3\"></rect><title></title>"), std::string::npos);
  EXPECT_EQ(xml.find("SECRET"), std::string::npos);
  EXPECT_EQ(xml.find("DOCTYPE"), std::string::npos);

  // Without an external subset an unknown entity is an error, not an empty string.
  const std::string xxe = error_text("<!DOCTYPE svg [<!ENTITY xxe SYSTEM \"file://" + general +
                                     "\">]>" + kOpen + "&xxe;</svg>");
  // Position zero makes this a prefix test. The column is left out because it moves with the
  // length of the temporary path.
  EXPECT_EQ(xxe.rfind("SVG data parsing failed cause Entity 'xxe' not defined at 1:", 0), 0u)
      << xxe;
}

TEST(SvgRewrite, StopsEntityExpansionBombs) {
  std::string dtd = "<!DOCTYPE svg [<!ENTITY a0 \"" + std::string(100, 'a') + "\">";
  // Each entity repeats the one before ten times, so a9 would be 100 * 10^9 characters, from a
  // document type of less than a kilobyte. The test asks only for a parse error and does not pin
  // which limit stops the expansion.
  for (int i = 1; i < 10; ++i) {
    const std::string prev = "&a" + std::to_string(i - 1) + ";";
    std::string body;
    for (int k = 0; k < 10; ++k) body += prev;
    dtd += "<!ENTITY a" + std::to_string(i) + " \"" + body + "\">";
  }
  dtd += "]>";
  const std::string text = error_text(dtd + kOpen + "<title>&a9;</title></svg>");
  EXPECT_EQ(text.rfind("SVG data parsing failed cause ", 0), 0u) << text;
}

TEST(SvgRewrite, PutsThePixelSizeOnTheRoot) {
  // An inch is 96 pixels, and the 50% comes out as 50, so it is taken of 100. The whole output is
  // compared, which also pins the order: the kept attributes first, then width, height and a
  // viewBox of the same size.
  const std::string xml = rewritten(
      "<svg xmlns='http://www.w3.org/2000/svg' width='1in' height='50%' "
      "preserveAspectRatio='none'/>");
  EXPECT_EQ(xml,
            "<svg xmlns=\"http://www.w3.org/2000/svg\" preserveAspectRatio=\"none\" width=\"96\" "
            "height=\"50\" viewBox=\"0 0 96 50\"></svg>");
}

TEST(SvgRewrite, ReadsUtf8WhateverTheDeclarationSays) {
  // The two bytes are one letter in UTF-8. Read as ISO-8859-1 they would be two characters and
  // come out as four bytes.
  const std::string xml = rewritten("<?xml version='1.0' encoding='ISO-8859-1'?>" +
                                    std::string(kOpen) + "<title>\xC3\xA9</title></svg>");
  EXPECT_NE(xml.find("<title>\xC3\xA9</title>"), std::string::npos);
}

TEST(SvgRewrite, ReportsDocumentErrors) {
  EXPECT_EQ(error_text("<html xmlns='http://www.w3.org/2000/svg'/>"),
            "SVG data parsing failed cause the root element is not an svg element");
  // The position is just past the end tag that does not match: 63 characters of kOpen, 3 of <g>
  // and 6 of </svg>, hence column 73.
  EXPECT_EQ(error_text(std::string(kOpen) + "<g></svg>"),
            "SVG data parsing failed cause Opening and ending tag mismatch: g line 1 and svg at "
            "1:73");
  EXPECT_EQ(error_text(""), "SVG data parsing failed cause Document is empty");
  EXPECT_EQ(error_text("  "),
            "SVG data parsing failed cause Start tag expected, '<' not found at 1:3");
  EXPECT_EQ(error_text("<svg xmlns='http://www.w3.org/2000/svg' width='0'/>"),
            "SVG has an invalid size");
}

TEST(SvgRewrite, LimitsTheNumberOfElements) {
  // The count starts at one because the root is an element itself; the text gets elements - 1
  // children. The limit is inclusive: exactly kMaxSvgElements passes and one more fails.
  auto document = [](uint64_t elements) {
    std::string text = kOpen;
    for (uint64_t i = 1; i < elements; ++i) text += "<g/>";
    return text + "</svg>";
  };
  EXPECT_TRUE(rewrite_svg(document(kMaxSvgElements), {}).ok());
  auto over = rewrite_svg(document(kMaxSvgElements + 1), {});
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(svg_error_text(over.error()), "the maximum number of SVG elements has been reached");
}

// The rectangle uses the filter, so its work is counted; a filter that nothing refers to would be
// free.
std::string filtered(const std::string& primitives) {
  return std::string(kOpen) + "<filter id='f'>" + primitives +
         "</filter><rect width='10' height='10' filter='url(#f)'/></svg>";
}

std::string numbers(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += "1 ";
  return out;
}

TEST(SvgRewrite, EmptiesFiltersWhoseKernelTheRendererCannotHold) {
  // More than 400 kernel values abort the renderer, whatever the order says.
  for (const std::string& order : {"21", "1 401", "3"}) {
    SCOPED_TRACE(order);
    const int values = order == "3" ? 441 : order == "21" ? 441 : 401;
    const std::string xml =
        rewritten(filtered("<feOffset dx='1'/><feConvolveMatrix order='" + order +
                           "' kernelMatrix='" + numbers(values) + "'/><feOffset dx='2'/>"));
    // The filter loses its harmless offsets along with the matrix, while the element itself and
    // the reference to it stay in the document.
    EXPECT_NE(xml.find("<filter id=\"f\"></filter>"), std::string::npos);
    EXPECT_NE(xml.find("filter=\"url(#f)\""), std::string::npos);
  }
  // 400 values it draws; on a canvas of a million pixels that stays within the work bound.
  const std::string kept = rewritten(
      "<svg xmlns='http://www.w3.org/2000/svg' width='1000' height='1000'><filter id='f'>"
      "<feConvolveMatrix order='20' kernelMatrix='" +
      numbers(400) + "'/></filter><rect width='10' height='10' filter='url(#f)'/></svg>");
  // An order of 20 needs 20 * 20 = 400 values, the largest kernel that is kept. The 10 x 10 root
  // of kOpen would be drawn on 1280 x 1280 pixels, more than the million here.
  EXPECT_NE(kept.find("<feConvolveMatrix order=\"20\""), std::string::npos);
}

TEST(SvgRewrite, BoundsCostlyFilterParameters) {
  // Octaves are capped at 10, and a value below the cap stays as it was.
  const std::string xml =
      rewritten(filtered("<feTurbulence numOctaves='1000000'/><feTurbulence numOctaves='4'/>"));
  EXPECT_NE(xml.find("numOctaves=\"10\""), std::string::npos);
  EXPECT_NE(xml.find("numOctaves=\"4\""), std::string::npos);
  // A 10 × 10 document is drawn 128 times enlarged: 5 canvas pixels are 5/128 units.
  const std::string morph = rewritten(filtered("<feMorphology radius='1e5 0.01'/>"));
  // 5 / 128 is 0.0390625. The two radii are bounded separately, so 0.01, already smaller, is left
  // alone.
  EXPECT_NE(morph.find("radius=\"0.0390625 0.01\""), std::string::npos);
  // The renderer reads the number a malformed value starts with, so that is bounded too.
  const std::string octaves = rewritten(filtered("<feTurbulence numOctaves='100000!0'/>"));
  EXPECT_NE(octaves.find("numOctaves=\"10\""), std::string::npos);
  // The value starts with 1e5, which is over the bound. A single radius stands for both axes, so
  // the bounded number is written twice.
  const std::string radius = rewritten(filtered("<feMorphology radius='1e5!0'/>"));
  EXPECT_NE(radius.find("radius=\"0.0390625 0.0390625\""), std::string::npos);
}

TEST(SvgRewrite, CountsWhatReferencesDrawAgain) {
  // Level i is a group of ten references to level i - 1, so the rectangle is drawn 10^levels
  // times. Three levels make 1,000 drawings and pass; twelve make 10^12, though the text has just
  // 136 elements.
  auto fan_out = [](int levels) {
    std::string defs = "<rect id='u0' width='1' height='1'/>";
    for (int i = 1; i <= levels; ++i) {
      defs += "<g id='u" + std::to_string(i) + "'>";
      for (int k = 0; k < 10; ++k) defs += "<use href='#u" + std::to_string(i - 1) + "'/>";
      defs += "</g>";
    }
    return std::string(kOpen) + "<defs>" + defs + "</defs><use href='#u" + std::to_string(levels) +
           "'/></svg>";
  };
  EXPECT_TRUE(rewrite_svg(fan_out(3), {}).ok());
  EXPECT_EQ(error_text(fan_out(12)), "the maximum number of SVG elements has been reached");

  // The same growth through paint: the rectangles of each pattern are filled with the pattern
  // before, giving 10^9 drawings of p0. The references sit in style attributes with quoted URLs,
  // so those have to be read as well.
  std::string patterns =
      "<pattern id='p0' width='1' height='1'><rect width='1' height='1'/></pattern>";
  for (int i = 1; i <= 9; ++i) {
    patterns += "<pattern id='p" + std::to_string(i) + "' width='10' height='10'>";
    for (int k = 0; k < 10; ++k) {
      patterns +=
          "<rect width='1' height='10' style='fill: url(\"#p" + std::to_string(i - 1) + "\")'/>";
    }
    patterns += "</pattern>";
  }
  EXPECT_EQ(error_text(std::string(kOpen) + patterns +
                       "<rect width='10' height='10' fill='url(#p9)'/></svg>"),
            "the maximum number of SVG elements has been reached");

  // A marker draws at every vertex: 20,000 vertices of a ten-element marker.
  const MarkerFanOut fan;
  EXPECT_EQ(error_text(std::string(kOpen) + fan.marker + "<path d='" + fan.path +
                       "' marker-mid='url(#m)'/></svg>"),
            "the maximum number of SVG elements has been reached");
  // The same marker and path pass without the reference, so it is the drawing at the vertices that
  // is charged and not the length of the path.
  EXPECT_TRUE(
      rewrite_svg(std::string(kOpen) + fan.marker + "<path d='" + fan.path + "'/></svg>", {}).ok());

  // A reference cycle, which the renderer refuses to draw, counts once.
  EXPECT_TRUE(rewrite_svg(std::string(kOpen) +
                              "<g id='a'><use href='#b'/></g><g id='b'><use href='#a'/></g></svg>",
                          {})
                  .ok());
}

TEST(SvgRewrite, CountsFilterWorkWhereFiltersAreUsed) {
  // One cheap filter, but 250 nested groups use it, so it runs 250 times. The chain below is the
  // opposite case: a single use of a filter with 1,000 primitives.
  std::string nested = "<rect width='10' height='10'/>";
  for (int i = 0; i < 250; ++i) nested = "<g filter='url(#f)'>" + nested + "</g>";
  EXPECT_EQ(
      error_text(std::string(kOpen) + "<filter id='f'><feOffset/></filter>" + nested + "</svg>"),
      "SVG data parsing failed cause the filters ask for too much work");
  std::string chain;
  for (int i = 0; i < 1000; ++i) chain += "<feOffset dx='0'/>";
  EXPECT_EQ(error_text(filtered(chain)),
            "SVG data parsing failed cause the filters ask for too much work");
  // Defined but never used, a filter costs nothing to draw.
  EXPECT_TRUE(
      rewrite_svg(std::string(kOpen) + "<filter id='f'>" + chain + "</filter></svg>", {}).ok());
}

TEST(SvgRewrite, CountsReferencesOfStylesheetRules) {
  const std::string filter = "<filter id='f'><feOffset/></filter>";
  std::string nested = "<rect width='10' height='10'/>";
  // These groups carry no attributes, so the 250 filter uses can be found only by matching the
  // stylesheet's rules to elements.
  for (int i = 0; i < 250; ++i) nested = "<g>" + nested + "</g>";
  const std::string too_much = "SVG data parsing failed cause the filters ask for too much work";
  // The rule's place does not matter: the renderer applies a stylesheet everywhere.
  for (const std::string& style : {
           "<style>g { filter: url(#f) }</style>",
           "<style>/* } */ svg > g:not(.x) { fill: red; filter: url('#f') }</style>",
           "<style>@media screen { #a, g { filter: url(#f) } }</style>",
           "<style>rect[title='{'] { } g { filter: url(#f) }</style>",
           // CSS reads names in any case and escapes in ids.
           "<style>G { FILTER: URL(#\\66) }</style>",
       }) {
    EXPECT_EQ(error_text(std::string(kOpen) + style + filter + nested + "</svg>"), too_much)
        << style;
    EXPECT_EQ(error_text(std::string(kOpen) + filter + nested + style + "</svg>"), too_much)
        << style;
  }
  // One group under the same rule passes, so it is the number of uses that is refused and not the
  // rule.
  EXPECT_TRUE(rewrite_svg(std::string(kOpen) + "<style>g { filter: url(#f) }</style>" + filter +
                              "<g><rect width='10' height='10'/></g></svg>",
                          {})
                  .ok());

  // Each pattern's rectangles draw the pattern before through their class.
  std::string css;
  std::string patterns =
      "<pattern id='p0' width='1' height='1'><rect width='1' height='1'/></pattern>";
  for (int i = 1; i <= 9; ++i) {
    const std::string n = std::to_string(i);
    css += ".c" + n + " { fill: url(#p" + std::to_string(i - 1) + ") }\n";
    patterns += "<pattern id='p" + n + "' width='10' height='10'>";
    // The class attribute lists two names, so it has to be split before a rule such as .c1 can
    // match.
    for (int k = 0; k < 10; ++k) patterns += "<rect class='x c" + n + "' width='1' height='10'/>";
    patterns += "</pattern>";
  }
  // \70 is the letter p, and the blank after it ends the escape; without the blank the 9 would be
  // read as another hex digit. The reference means #p9.
  const std::string laughs = patterns + "<rect width='10' height='10' fill='Url(\"#\\70 9\")'/>";
  EXPECT_EQ(error_text(std::string(kOpen) + "<style>" + css + "</style>" + laughs + "</svg>"),
            "the maximum number of SVG elements has been reached");
  EXPECT_EQ(error_text(std::string(kOpen) + laughs + "<style>" + css + "</style></svg>"),
            "the maximum number of SVG elements has been reached");

  // A marker property draws at every vertex.
  const MarkerFanOut fan;
  // The marker comes from a property in the sheet this time, and the path itself names none.
  EXPECT_EQ(error_text(std::string(kOpen) + "<style>path { marker-mid: url(#m) }</style>" +
                       fan.marker + "<path d='" + fan.path + "'/></svg>"),
            "the maximum number of SVG elements has been reached");

  // As drawing programs export: each shape's class names its own gradient.
  std::string rules;
  std::string shapes;
  // 2,000 rules and 2,000 shapes, where each shape matches one rule. Charging every shape with
  // every rule would make 4,000,000 references and refuse an ordinary drawing.
  for (int i = 0; i < 2000; ++i) {
    const std::string n = std::to_string(i);
    rules += ".cls-" + n + "{fill:url(#g" + n + ")}";
    shapes += "<linearGradient id='g" + n +
              "'><stop offset='0'/><stop offset='1' stop-color='#fff'/></linearGradient>";
    shapes += "<rect class='cls-" + n + "' width='1' height='1'/>";
  }
  EXPECT_TRUE(
      rewrite_svg(
          std::string(kOpen) + "<defs><style>" + rules + "</style></defs>" + shapes + "</svg>", {})
          .ok());
}

// The renderer would load a `data:` sheet whose rules no count sees.
TEST(SvgRewrite, DropsStylesheetImports) {
  // The imports differ in form: a data URL, one with an escaped first letter after a comment
  // opener, and one in capitals without a closing semicolon. \69 is the letter i, so the search
  // below leaves that letter out to find the escaped spelling too. The rule between the imports
  // has to survive.
  const std::string xml = rewritten(
      std::string(kOpen) +
      "<style><![CDATA[@import url('data:text/css,g%7Bfilter:url(%23f)%7D');<!-- @\\69mport "
      "'a.css';"
      "rect { fill: red } /* ; */ @IMPORT \"b.css\"]]></style><rect width='1' height='1'/></svg>");
  EXPECT_EQ(xml.find("mport"), std::string::npos) << xml;
  EXPECT_NE(xml.find("rect { fill: red }"), std::string::npos) << xml;
}

TEST(SvgRewrite, SkipsAByteOrderMark) {
  const std::string xml = rewritten("\xEF\xBB\xBF" + std::string(kOpen) + "</svg>");
  // Position zero shows that the mark is not copied to the output either.
  EXPECT_EQ(xml.rfind("<svg", 0), 0u);
}

}  // namespace
}  // namespace imgbind::transformer::svg
