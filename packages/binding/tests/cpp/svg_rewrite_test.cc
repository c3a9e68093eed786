/*
 * Feeds small SVG documents to rewrite_svg and compares the XML or the error text that comes back.
 * Most tests go through one of two helpers: one expects success and hands back the XML, the other
 * expects failure and hands back the message. The helpers record a mismatch without stopping the
 * test and then return an empty string. The element limit test calls rewrite_svg itself because it
 * needs only the outcome and the error.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "transformer/svg/svg_rewrite.h"

namespace imgbind::transformer::svg {
namespace {

// Left unclosed on purpose: tests append children and the end tag. It is 63 characters long and on
// one line, and the column expected for the mismatched tag below depends on that length.
constexpr const char* kOpen =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">";

// On failure this returns an empty string, in which a check for absent text would pass; the EXPECT
// here is what still marks the test as failed.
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

// A file the documents below try to reach.
std::string secret_file(const char* name, const char* content) {
  const std::string path = testing::TempDir() + name;
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the path is handed out.
  std::ofstream(path) << content;
  return path;
}

TEST(SvgRewrite, DropsTextElementsWithTheirContent) {
  const std::string xml =
      rewritten(std::string(kOpen) +
                "<style>rect > g { fill: red }</style><text x='1'>Hi<tspan>"
                "there</tspan></text><g><rect width='1' height='1'/></g></svg>");
  // This searches the whole output, so neither the start tag nor the end tag may survive.
  EXPECT_EQ(xml.find("text"), std::string::npos);
  EXPECT_EQ(xml.find("Hi"), std::string::npos);
  // The selector's > comes back escaped, which is the same character to an XML parser.
  EXPECT_NE(xml.find("<style>rect &gt; g { fill: red }</style>"), std::string::npos);
  // Output uses double quotes and a separate end tag even for elements written as <rect/>.
  EXPECT_NE(xml.find("<g><rect width=\"1\" height=\"1\"></rect></g>"), std::string::npos);
}

TEST(SvgRewrite, KeepsOnlyReferencesInsideTheDocument) {
  const std::string xml = rewritten(
      "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
      "xml:base='file:///etc/'>"
      "<use href='#a'/><use xlink:href=' #b'/><image href='DATA:image/png;base64,AAAA'/>"
      "<image href='file:///etc/passwd'/><image xlink:href='/etc/passwd'/>"
      "<image href='https://example.com/x.png'/><use href='other.svg#c'/></svg>");
  EXPECT_NE(xml.find("href=\"#a\""), std::string::npos);
  // The leading space does not stop the value from counting as an internal reference, and it is
  // written back unchanged.
  EXPECT_NE(xml.find("xlink:href=\" #b\""), std::string::npos);
  // The data scheme is accepted in upper case and keeps its spelling.
  EXPECT_NE(xml.find("DATA:image/png"), std::string::npos);
  for (const char* gone : {"passwd", "example.com", "other.svg", "xml:base"}) {
    EXPECT_EQ(xml.find(gone), std::string::npos) << gone;
  }
}

TEST(SvgRewrite, ExpandsInternalEntitiesAndNeverLoadsExternalOnes) {
  const std::string general = secret_file("svg_general_entity.txt", "GENERAL-SECRET");
  const std::string parameter =
      secret_file("svg_parameter_entity.dtd", "<!ENTITY leak \"PARAMETER-SECRET\">");
  // The external subset and the %pe; reference matter: with them, a non-validating XML parser need
  // not treat an undeclared entity as an error. That is why &leak;, declared only in the parameter
  // file, can vanish quietly below.
  const std::string dtd =
      "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"svg11.dtd\" [\n"
      "<!ENTITY ns \"http://www.w3.org/2000/svg\">\n"
      "<!ENTITY shape \"<rect width='3' height='3'/>\">\n"
      "<!ENTITY ext SYSTEM \"file://" +
      general + "\">\n<!ENTITY % pe SYSTEM \"file://" + parameter + "\">\n%pe;\n]>\n";
  const std::string xml =
      rewritten(dtd + "<svg xmlns='&ns;'>&shape;<title>&ext;&leak;</title></svg>");
  EXPECT_NE(xml.find("xmlns=\"http://www.w3.org/2000/svg\""), std::string::npos);
  // The internal entity becomes a real element, while &ext; and &leak; leave the title empty.
  EXPECT_NE(xml.find("<rect width=\"3\" height=\"3\"></rect><title></title>"), std::string::npos);
  EXPECT_EQ(xml.find("SECRET"), std::string::npos);
  EXPECT_EQ(xml.find("DOCTYPE"), std::string::npos);

  // Without an external subset an unknown entity is an error, not an empty string.
  const std::string xxe = error_text("<!DOCTYPE svg [<!ENTITY xxe SYSTEM \"file://" + general +
                                     "\">]>" + kOpen + "&xxe;</svg>");
  // rfind with position 0 tests for a prefix. The column is left out because it varies with the
  // length of the temporary path.
  EXPECT_EQ(xxe.rfind("SVG data parsing failed cause Entity 'xxe' not defined at 1:", 0), 0u)
      << xxe;
}

TEST(SvgRewrite, StopsEntityExpansionBombs) {
  std::string dtd = "<!DOCTYPE svg [<!ENTITY a0 \"" + std::string(100, 'a') + "\">";
  // Each level refers ten times to the one before, so a9 would expand to 100 * 10^9 characters
  // from a document of a few hundred bytes plus a0.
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
  const std::string xml = rewritten(
      "<svg xmlns='http://www.w3.org/2000/svg' width='1in' height='50%' "
      "preserveAspectRatio='none'/>");
  // One inch is 96 pixels, and 50% without a viewBox is half of the default 100. Both replace the
  // original attributes, come after the ones that are kept, and supply the missing viewBox.
  EXPECT_EQ(xml,
            "<svg xmlns=\"http://www.w3.org/2000/svg\" preserveAspectRatio=\"none\" width=\"96\" "
            "height=\"50\" viewBox=\"0 0 96 50\"></svg>");
}

TEST(SvgRewrite, ReadsUtf8WhateverTheDeclarationSays) {
  // The two bytes are one character in UTF-8 but would be two in the declared ISO-8859-1, so
  // obeying the declaration would change the output.
  const std::string xml = rewritten("<?xml version='1.0' encoding='ISO-8859-1'?>" +
                                    std::string(kOpen) + "<title>\xC3\xA9</title></svg>");
  EXPECT_NE(xml.find("<title>\xC3\xA9</title>"), std::string::npos);
}

TEST(SvgRewrite, ReportsDocumentErrors) {
  EXPECT_EQ(error_text("<html xmlns='http://www.w3.org/2000/svg'/>"),
            "SVG data parsing failed cause the root element is not an svg element");
  // The column is just past the bad end tag: 63 characters of kOpen, 3 of <g> and 6 of </svg> make
  // 72, so 73.
  EXPECT_EQ(error_text(std::string(kOpen) + "<g></svg>"),
            "SVG data parsing failed cause Opening and ending tag mismatch: g line 1 and svg at "
            "1:73");
  EXPECT_EQ(error_text(""), "SVG data parsing failed cause Document is empty");
  EXPECT_EQ(error_text("  "),
            "SVG data parsing failed cause Start tag expected, '<' not found at 1:3");
  // A size error carries its own message, without the parsing prefix.
  EXPECT_EQ(error_text("<svg xmlns='http://www.w3.org/2000/svg' width='0'/>"),
            "SVG has an invalid size");
}

TEST(SvgRewrite, LimitsTheNumberOfElements) {
  auto document = [](uint64_t elements) {
    std::string text = kOpen;
    // Counting starts at 1 because the root is an element too: document(3) holds the root and two
    // children.
    for (uint64_t i = 1; i < elements; ++i) text += "<g/>";
    return text + "</svg>";
  };
  EXPECT_TRUE(rewrite_svg(document(kMaxSvgElements), {}).ok());
  auto over = rewrite_svg(document(kMaxSvgElements + 1), {});
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(svg_error_text(over.error()), "the maximum number of SVG elements has been reached");
}

}  // namespace
}  // namespace imgbind::transformer::svg
