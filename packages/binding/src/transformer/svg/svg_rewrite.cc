/*
 * Rewrites an SVG document while libxml2 streams it, dropping text elements and references that
 * leave the document, resolving the root's size and bounding filters, and adds up what drawing the
 * result costs. The parser callbacks feed a Rewriter, which appends to one output string and keeps
 * a cost graph in step with the elements it writes. The cost is compared with the limits after the
 * parse. A stylesheet that comes too late for elements already read leads to a second pass, with
 * the sheets known from the start. Failures are recorded and stop the parser.
 */
#include "transformer/svg/svg_rewrite.h"

#include <libxml/SAX2.h>
#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "transformer/svg/css_references.h"
#include "transformer/svg/data_url.h"
#include "transformer/svg/embedded_picture.h"
#include "transformer/svg/filter_bounds.h"

namespace imgbind::transformer::svg {

namespace {

constexpr std::string_view kSvgNamespace = "http://www.w3.org/2000/svg";
constexpr std::string_view kXlinkNamespace = "http://www.w3.org/1999/xlink";
constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";

std::string_view sv(const xmlChar* s) {
  return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view();
}

// An element without a namespace is treated as SVG too, so a document that declares none is still
// read.
bool in_svg_namespace(const xmlChar* uri) { return uri == nullptr || sv(uri) == kSvgNamespace; }

std::string_view trimmed(std::string_view value) {
  const size_t start = value.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) return {};
  const size_t end = value.find_last_not_of(" \t\r\n");
  return value.substr(start, end - start + 1);
}

// A reference that cannot reach outside the document.
bool is_fragment_reference(std::string_view value) {
  value = trimmed(value);
  return value.empty() || value.front() == '#';
}

// The views point into the parser's memory and hold only during the start-element callback; what
// has to last longer is copied.
struct Attribute {
  std::string_view local;
  std::string_view prefix;
  const xmlChar* uri;
  std::string_view value;
};

Attribute attribute_at(const xmlChar** attributes, int i) {
  // libxml2 passes five pointers for each attribute: local name, prefix, namespace, and the start
  // and end of the value, which has no terminating zero.
  const xmlChar** a = attributes + 5 * i;
  const auto* begin = reinterpret_cast<const char*>(a[3]);
  const auto* end = reinterpret_cast<const char*>(a[4]);
  return Attribute{sv(a[0]), sv(a[1]), a[2], std::string_view(begin, end - begin)};
}

bool is_href(const Attribute& a) {
  return a.local == "href" && (a.uri == nullptr || sv(a.uri) == kXlinkNamespace);
}

// XML lets UTF-8 text start with a byte order mark; the rewrite drops it.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Shortest round-trip form, whatever the C locale's decimal point.
std::string format_number(double v) {
  // The shortest form of a double takes at most 24 characters, as in "-2.2250738585072014e-308".
  char buf[32];
  const auto written = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, written.ptr);
}

// Markup characters as references; in attribute values also the blanks that a parser
// would otherwise normalise away.
void append_escaped(std::string& out, std::string_view s, bool attribute) {
  for (const char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      // Escaped in text as well, since a parser turns a bare carriage return into a line feed.
      case '\r':
        out += "&#13;";
        break;
      case '"':
        out += attribute ? "&quot;" : "\"";
        break;
      case '\t':
        out += attribute ? "&#9;" : "\t";
        break;
      case '\n':
        out += attribute ? "&#10;" : "\n";
        break;
      default:
        out += c;
    }
  }
}

// libxml2's text with its position, on one line.
std::string xml_error_text(const xmlError& e) {
  std::string text = e.message ? e.message : "malformed XML";
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text + " at " + std::to_string(e.line) + ':' + std::to_string(e.int2);
}

// Serves one pass over one document. Dropped elements change only the element count and the depth;
// written ones also open and close a frame in the cost graph, so both callbacks must agree on
// which elements are dropped.
class Rewriter {
 public:
  // `sheets`: the document's stylesheets, known before its elements.
  Rewriter(const SvgRenderOptions& options, PictureBudget& budget, uint64_t max_canvas_bytes,
           const std::vector<std::string>* sheets = nullptr)
      : options_(options), budget_(budget), max_canvas_bytes_(max_canvas_bytes) {
    if (sheets == nullptr) return;
    sheets_known_ = true;
    for (const std::string& sheet : *sheets) css_.add_sheet(sheet);
  }

  void set_context(xmlParserCtxtPtr ctxt) { ctxt_ = ctxt; }
  xmlParserCtxtPtr context() const { return ctxt_; }
  const std::optional<SvgError>& error() const { return error_; }
  bool saw_root() const { return root_done_; }
  // A stylesheet reached elements that were read before it.
  bool late_stylesheet() const { return late_stylesheet_; }
  std::vector<std::string> take_sheets() { return std::move(sheets_); }
  RewrittenSvg take(RenderCost cost) { return RewrittenSvg{std::move(out_), size_, cost}; }
  // Filter work in pixel passes: passes times the pixels of the layers they run on.
  RenderCost drawing_cost() {
    RenderCost own = graph_.total();
    // Three passes on a 1000 × 1000 canvas become 3,000,000. The cost of embedded pictures is
    // added afterwards, so that this document's pixels don't multiply it.
    own.filter_passes = saturating_mul(own.filter_passes, drawn_pixels_);
    return own + nested_;
  }
  void reserve(size_t n) { out_.reserve(std::min(n, kMaxRewrittenSvgBytes)); }

  // The first error explains a document best; libxml2 remembers only the last.
  void note_error(const xmlError& e) {
    // Only fatal errors are kept: a document with lesser ones can still be accepted, and they
    // would hide the real cause.
    if (!first_error_ && e.level == XML_ERR_FATAL) first_error_ = xml_error_text(e);
  }
  std::string parse_failure() const {
    if (first_error_) return *first_error_;
    const xmlError* e = xmlCtxtGetLastError(ctxt_);
    return e ? xml_error_text(*e) : "malformed XML";
  }

  // The first reason wins. The callbacks return early once it is set, so nothing more is written
  // even if the parser still calls them.
  void stop(SvgError e) {
    if (!error_) error_ = std::move(e);
    xmlStopParser(ctxt_);
  }

  void start_element(const xmlChar* local, const xmlChar* prefix, const xmlChar* uri,
                     int nb_namespaces, const xmlChar** namespaces, int nb_attributes,
                     const xmlChar** attributes) {
    if (error_) return;
    // Counted before the skip test, so elements inside dropped subtrees use up the limit too.
    if (++elements_ > kMaxSvgElements)
      return stop(SvgError{SvgErrorKind::ElementsLimitReached, {}});
    ++depth_;
    // Inside a dropped subtree only the depth is followed, which lets end_element recognise where
    // the subtree ends.
    if (skip_from_ != 0) return;
    const std::string_view name = sv(local);
    const bool svg = in_svg_namespace(uri);
    const bool root = !root_done_;
    attributes_.clear();
    for (int i = 0; i < nb_attributes; ++i) attributes_.push_back(attribute_at(attributes, i));
    if (root) {
      if (name != "svg" || !svg) {
        return stop(
            SvgError{SvgErrorKind::ParsingFailed, "the root element is not an svg element"});
      }
      // The failure is already recorded when this returns false.
      if (!read_root_size()) return;
      root_done_ = true;
    } else if ((name == "text" && svg) || (filter_ && filter_->refused)) {
      // Drops the element with all it holds. Children that follow a refused primitive go the same
      // way, as the filter's content is cut at its end tag anyway.
      skip_from_ = depth_;
      return;
    }
    PrimitiveVerdict verdict;
    // An element that is no filter primitive keeps this verdict and adds no passes.
    verdict.passes = 0;
    // Only direct children of the open filter are checked as primitives, hence the depth plus one.
    if (filter_ && depth_ == filter_->depth + 1 && svg && is_filter_primitive(name)) {
      verdict = check_primitive(name);
      if (verdict.refused) {
        filter_->refused = true;
        skip_from_ = depth_;
        return;
      }
    }
    // Opened after the last early return: a frame opened for a dropped element would never be
    // closed, because end_element skips those.
    graph_.open(id_attribute());
    graph_.add_own(RenderCost{1, verdict.passes});
    add_references();
    add_css_references(name);
    if (svg && name == "style" && style_depth_ == 0) start_style();
    if (!elements_closed_) {
      // Copies the strings, as a stylesheet further down may have to be matched against this
      // element after its attributes are gone.
      chain_.push_back(ElementKey{std::string(name), std::string(id_attribute()),
                                  std::string(class_attribute()), vertices()});
    }
    // A filter inside an open filter is not tracked on its own, so the outer one's state stays in
    // place until its own end tag.
    const bool filter = svg && name == "filter" && !filter_;
    if (filter) graph_.add_own(RenderCost{0, kFilterApplicationPasses});
    out_ += '<';
    append_name(prefix, local);
    append_namespaces(nb_namespaces, namespaces);
    append_attributes(name, svg, root, verdict);
    if (root) append_root_size();
    out_ += '>';
    // Taken after the start tag is complete, so that end_style can cut back to here and write the
    // sheet anew.
    if (style_depth_ == depth_) style_start_ = out_.size();
    if (filter) filter_ = OpenFilter{depth_, out_.size(), false, primitive_units()};
    check_size();
  }

  void end_element(const xmlChar* local, const xmlChar* prefix) {
    if (error_) return;
    if (skip_from_ != 0) {
      // The end tag of the dropped element itself ends the skipping. Nothing is written for it, as
      // its start tag wasn't either.
      if (depth_ == skip_from_) skip_from_ = 0;
      --depth_;
      return;
    }
    const bool closes_filter = filter_ && depth_ == filter_->depth;
    const bool closes_style = depth_ == style_depth_;
    // Runs while the style element is still the innermost frame and still in the chain, since
    // end_style may add references to that frame.
    if (closes_style) end_style();
    // Must come before the flag below changes: the first element to close was pushed while the
    // flag was false, so it is popped here. Afterwards the chain is neither changed nor read.
    if (!elements_closed_) chain_.pop_back();
    if (!closes_style) elements_closed_ = true;
    --depth_;
    // A filter with no primitives draws nothing.
    if (closes_filter && filter_->refused) out_.resize(filter_->content_start);
    // A filter's passes and references stay out of its parent and count where the filter is named;
    // its element count is still added.
    graph_.close(!closes_filter);
    if (closes_filter) filter_.reset();
    out_ += "</";
    append_name(prefix, local);
    out_ += '>';
    check_size();
  }

  void text(const xmlChar* ch, int len) {
    if (error_ || skip_from_ != 0 || depth_ == 0) return;
    // Collected piece by piece, because the parser may hand over one run of text in several calls.
    if (style_depth_ != 0) style_text_.append(reinterpret_cast<const char*>(ch), len);
    append_escaped(out_, std::string_view(reinterpret_cast<const char*>(ch), len), false);
    check_size();
  }

 private:
  struct OpenFilter {
    int depth = 0;
    size_t content_start = 0;  // where its primitives begin in the output
    bool refused = false;
    PrimitiveUnits units;
  };

  // Works out the document's size from the root's attributes without a namespace, and from it the
  // pixels that a filter pass is charged for. On failure it stops the parser and returns false.
  bool read_root_size() {
    RootSizeAttributes root;
    for (const Attribute& a : attributes_) {
      if (a.uri != nullptr) continue;
      if (a.local == "width") root.width = a.value;
      if (a.local == "height") root.height = a.value;
      if (a.local == "viewBox") root.view_box = a.value;
    }
    auto size = document_size(root, options_);
    if (!size.ok()) {
      stop(std::move(size).error());
      return false;
    }
    size_ = size.value();
    // The outermost document is drawn onto the canvas, an embedded one at its own size.
    drawn_pixels_ = whole_pixels(size_.width) * whole_pixels(size_.height);
    if (budget_.depth == 0) {
      auto canvas = canvas_size(size_.width, size_.height, max_canvas_bytes_);
      // A canvas that is too large is not reported here; render_svg asks for the canvas size again
      // and fails with that text.
      if (canvas.ok()) {
        canvas_scale_ = canvas->scale;
        drawn_pixels_ = uint64_t{canvas->width} * canvas->height;
        // What the canvas leaves over is for embedded pictures: with a limit of 536,870,912 bytes,
        // a 1000 × 1000 canvas takes 4,000,000 and leaves 532,870,912.
        budget_.bytes_left = max_canvas_bytes_ - drawn_pixels_ * 4;
      }
    }
    return true;
  }

  std::string_view id_attribute() const {
    for (const Attribute& a : attributes_) {
      if (a.local == "id" && a.uri == nullptr) return a.value;
    }
    return {};
  }

  // A marker draws at every vertex of its shape.
  uint64_t vertices() const {
    for (const Attribute& a : attributes_) {
      // Half the numbers, as points come in pairs, plus one: "M0 0L10-5" holds four numbers and
      // gives 3.
      if (a.uri == nullptr && a.local == "d") return count_numbers(a.value, true) / 2 + 1;
      if (a.uri == nullptr && a.local == "points") return count_numbers(a.value) / 2 + 1;
    }
    // Without path data or points, a shape counts as having two ends, like a line.
    return 2;
  }

  void add_references() {
    // Worked out at most once for each element, and only when a marker is named, because it scans
    // the whole path data.
    std::optional<uint64_t> marker_times;
    for (const Attribute& a : attributes_) {
      if (is_href(a)) {
        const std::string_view target = trimmed(a.value);
        // An `href` into the document draws its target once; the `#` is left off to match the
        // plain ids the graph is opened with.
        if (!target.empty() && target.front() == '#') graph_.add_reference(target.substr(1));
        continue;
      }
      uint64_t times = 1;
      // Covers marker-start, marker-mid and marker-end. A style attribute that mentions a marker
      // has all its references counted once per vertex, whichever property they belong to.
      if (a.local.substr(0, 6) == "marker" ||
          (a.local == "style" && a.value.find("marker") != std::string_view::npos)) {
        if (!marker_times) marker_times = vertices();
        times = *marker_times;
      }
      for_each_url_reference(a.value,
                             [&](std::string_view id) { graph_.add_reference(id, times); });
    }
  }

  std::string_view class_attribute() const {
    for (const Attribute& a : attributes_) {
      if (a.local == "class" && a.uri == nullptr) return a.value;
    }
    return {};
  }

  void add_css_references(std::string_view name) {
    if (css_.empty()) return;
    std::optional<uint64_t> marker_times;
    css_.for_each_match(name, id_attribute(), class_attribute(), [&](const CssReference& r) {
      if (r.marker && !marker_times) marker_times = vertices();
      add_css_reference(r.id, r.marker ? *marker_times : 1);
    });
  }

  // Each reference to an element draws at least that element, so past the element bound
  // the document is refused before the references pile up.
  void add_css_reference(std::string_view id, uint64_t times) {
    // The matching loop goes on calling after a stop, so further matches are ignored here.
    if (error_) return;
    if (++css_references_ > kMaxSvgElements) {
      return stop(SvgError{SvgErrorKind::ElementsLimitReached, {}});
    }
    graph_.add_reference(id, times);
  }

  void start_style() {
    style_depth_ = depth_;
    style_text_.clear();
  }

  // The renderer applies a stylesheet to the whole document, and would load the `data:`
  // sheets that `@import` names, which no count sees: those rules are dropped. Before any
  // element has closed, only the open ones were read before the sheet: they take its
  // references here, in the style element, whose cost reaches each of them (a filter
  // excepted). Otherwise the document is read again, its stylesheets known from the start.
  void end_style() {
    style_depth_ = 0;
    if (auto kept = without_imports(style_text_)) {
      // The text has already been written as it came in, so it is taken back and replaced by what
      // is left of the sheet.
      out_.resize(style_start_);
      append_escaped(out_, *kept, false);
      style_text_ = std::move(*kept);
    }
    // On the second pass every sheet was added at construction, and adding it again would count
    // its references twice.
    if (sheets_known_) return;
    CssReferences sheet;
    sheet.add_sheet(style_text_);
    // Kept even when the sheet names nothing, before any return below, so that a second pass gets
    // the full list.
    sheets_.push_back(std::move(style_text_));
    style_text_.clear();
    // A sheet without references changes no cost, so it never causes a second pass.
    if (sheet.empty()) return;
    // Elements that start from here on are matched against the sheet in start_element.
    css_.add_sheet(sheets_.back());
    if (elements_closed_ || filter_) {
      late_stylesheet_ = true;
      return;
    }
    for (const ElementKey& e : chain_) {
      sheet.for_each_match(e.name, e.id, e.classes, [&](const CssReference& r) {
        add_css_reference(r.id, r.marker ? e.vertices : 1);
      });
    }
  }

  // The larger of the two axis scales is used. A 500 × 500 document with a 250 × 100 view box and
  // a canvas scale of 2 gives 2 × max(2, 5) = 10 pixels a unit, and 250 box units.
  PrimitiveUnits primitive_units() const {
    const ViewBox& vb = size_.view_box;
    PrimitiveUnits units;
    units.pixels_per_unit =
        canvas_scale_ * std::max(size_.width / vb.width, size_.height / vb.height);
    units.box_units = std::max(vb.width, vb.height);
    for (const Attribute& a : attributes_) {
      if (a.local == "primitiveUnits" && a.uri == nullptr) {
        units.bounding_box_units = trimmed(a.value) == "objectBoundingBox";
      }
    }
    return units;
  }

  // Needs an open filter, whose units decide how the attribute values are measured. Attributes
  // with a namespace are left out.
  PrimitiveVerdict check_primitive(std::string_view name) {
    primitive_attributes_.clear();
    for (const Attribute& a : attributes_) {
      if (a.uri == nullptr) primitive_attributes_.push_back(PrimitiveAttribute{a.local, a.value});
    }
    return check_filter_primitive(name, primitive_attributes_, filter_->units);
  }

  // What an `href` becomes: absent to drop it.
  std::optional<std::string> href_value(std::string_view element, bool svg,
                                        std::string_view value) {
    if (is_fragment_reference(value)) return std::string(value);
    // Outside image elements even a `data:` reference is dropped, and so is any relative, file or
    // network one.
    if (!svg || (element != "image" && element != "feImage") || !is_data_url(value)) {
      return std::nullopt;
    }
    auto picture = embedded_picture(value, options_, budget_);
    // The element stays and merely loses its `href`, so a picture that can't be used doesn't fail
    // the document.
    if (!picture) return std::nullopt;
    nested_ += picture->cost;
    return std::move(picture->href);
  }

  void append_name(const xmlChar* prefix, const xmlChar* local) {
    if (prefix != nullptr) {
      out_ += sv(prefix);
      out_ += ':';
    }
    out_ += sv(local);
  }

  void append_namespaces(int count, const xmlChar** namespaces) {
    // Namespaces come as pairs of prefix and address; a null prefix is the default namespace and
    // gives a plain xmlns.
    for (int i = 0; i < count; ++i) {
      out_ += namespaces[2 * i] ? " xmlns:" : " xmlns";
      out_ += sv(namespaces[2 * i]);
      out_ += "=\"";
      append_escaped(out_, sv(namespaces[2 * i + 1]), true);
      out_ += '"';
    }
  }

  // The parser has already resolved the value's references, so it is escaped again on the way out.
  void append_attribute(const Attribute& a, std::string_view value) {
    out_ += ' ';
    if (!a.prefix.empty()) {
      out_ += a.prefix;
      out_ += ':';
    }
    out_ += a.local;
    out_ += "=\"";
    append_escaped(out_, value, true);
    out_ += '"';
  }

  void append_attributes(std::string_view element, bool svg, bool root,
                         const PrimitiveVerdict& verdict) {
    for (const Attribute& a : attributes_) {
      // An xml:base would change what references resolve against.
      if (a.local == "base" && sv(a.uri) == kXmlNamespace) continue;
      // append_root_size writes the resolved values instead; keeping these too would repeat
      // attributes, which XML forbids.
      if (root && a.uri == nullptr &&
          (a.local == "width" || a.local == "height" || a.local == "viewBox")) {
        continue;
      }
      if (is_href(a)) {
        if (auto value = href_value(element, svg, a.value)) append_attribute(a, *value);
        continue;
      }
      // Values that the filter check limited replace the originals; the attribute keeps its name
      // and place.
      const auto bounded =
          std::find_if(verdict.bounded.begin(), verdict.bounded.end(),
                       [&](const auto& b) { return a.uri == nullptr && b.first == a.local; });
      append_attribute(
          a, bounded != verdict.bounded.end() ? std::string_view(bounded->second) : a.value);
    }
  }

  void append_root_size() {
    const ViewBox& vb = size_.view_box;
    out_ += " width=\"" + format_number(size_.width) + "\" height=\"" +
            format_number(size_.height) + "\" viewBox=\"" + format_number(vb.x) + ' ' +
            format_number(vb.y) + ' ' + format_number(vb.width) + ' ' + format_number(vb.height) +
            '"';
  }

  // Called after each element tag and run of text, because entities and escapes can make the
  // output much larger than the input.
  void check_size() {
    if (out_.size() > kMaxRewrittenSvgBytes) {
      stop(SvgError{
          SvgErrorKind::ParsingFailed,
          "the document is larger than " + std::to_string(kMaxRewrittenSvgBytes) + " bytes"});
    }
  }

  const SvgRenderOptions& options_;
  // Shared with the documents embedded in this one, which draw on the same allowance.
  PictureBudget& budget_;
  const uint64_t max_canvas_bytes_;
  double canvas_scale_ = 1;
  uint64_t drawn_pixels_ = 1;
  RenderCost nested_;
  CostGraph graph_;
  std::optional<OpenFilter> filter_;
  struct ElementKey {
    std::string name, id, classes;
    uint64_t vertices;
  };
  CssReferences css_;
  std::vector<std::string> sheets_;
  std::string style_text_;
  // Mirrors the open elements only as long as elements_closed_ is false.
  std::vector<ElementKey> chain_;  // the open elements, until one closes
  uint64_t css_references_ = 0;
  size_t style_start_ = 0;        // where the open style element's text begins in the output
  int style_depth_ = 0;           // of the open style element, 0 when none
  bool elements_closed_ = false;  // other than style elements
  bool sheets_known_ = false;
  bool late_stylesheet_ = false;
  std::vector<Attribute> attributes_;
  std::vector<PrimitiveAttribute> primitive_attributes_;
  xmlParserCtxtPtr ctxt_ = nullptr;
  std::string out_;
  uint64_t elements_ = 0;
  // Counts dropped elements too; the root has depth 1, which leaves 0 free to mean none in
  // skip_from_ and style_depth_.
  int depth_ = 0;
  int skip_from_ = 0;  // depth of the element dropped with its subtree, 0 when none
  bool root_done_ = false;
  DocumentSize size_;
  std::optional<SvgError> error_;
  std::optional<std::string> first_error_;
};

Rewriter& rewriter(void* user) { return *static_cast<Rewriter*>(user); }

// libxml2 calls back through C frames: nothing may be thrown across them.
template <class F>
void guarded(void* user, F&& body) {
  try {
    body(rewriter(user));
  } catch (const std::bad_alloc&) {
    rewriter(user).stop(SvgError{SvgErrorKind::ParsingFailed, "out of memory"});
  }
}

void on_start_element(void* user, const xmlChar* local, const xmlChar* prefix, const xmlChar* uri,
                      int nb_namespaces, const xmlChar** namespaces, int nb_attributes,
                      int /*nb_defaulted*/, const xmlChar** attributes) {
  guarded(user, [&](Rewriter& r) {
    r.start_element(local, prefix, uri, nb_namespaces, namespaces, nb_attributes, attributes);
  });
}

void on_end_element(void* user, const xmlChar* local, const xmlChar* prefix,
                    const xmlChar* /*uri*/) {
  guarded(user, [&](Rewriter& r) { r.end_element(local, prefix); });
}

void on_text(void* user, const xmlChar* ch, int len) {
  guarded(user, [&](Rewriter& r) { r.text(ch, len); });
}

// The DTD's declarations are kept (libxml2 stores them in its scratch document) so that
// internal entities expand; the lookups below never hand out an external one, and the
// user data is not the parser context, so libxml2 has no loading fallback of its own.
void on_start_document(void* user) { xmlSAX2StartDocument(rewriter(user).context()); }
void on_end_document(void* user) { xmlSAX2EndDocument(rewriter(user).context()); }

void on_internal_subset(void* user, const xmlChar* name, const xmlChar* external_id,
                        const xmlChar* system_id) {
  xmlSAX2InternalSubset(rewriter(user).context(), name, external_id, system_id);
}

void on_entity_decl(void* user, const xmlChar* name, int type, const xmlChar* public_id,
                    const xmlChar* system_id, xmlChar* content) {
  xmlSAX2EntityDecl(rewriter(user).context(), name, type, public_id, system_id, content);
}

xmlEntityPtr on_get_entity(void* user, const xmlChar* name) {
  // Looked up first, so that names such as `amp` work without a document type and can't be
  // redefined by one.
  if (xmlEntityPtr predefined = xmlGetPredefinedEntity(name)) return predefined;
  xmlDocPtr doc = rewriter(user).context()->myDoc;
  if (doc == nullptr) return nullptr;
  xmlEntityPtr entity = xmlGetDocEntity(doc, name);
  // Any other kind, such as an external entity, is reported as unknown.
  return (entity && entity->etype == XML_INTERNAL_GENERAL_ENTITY) ? entity : nullptr;
}

xmlEntityPtr on_get_parameter_entity(void* user, const xmlChar* name) {
  xmlDocPtr doc = rewriter(user).context()->myDoc;
  if (doc == nullptr) return nullptr;
  xmlEntityPtr entity = xmlGetParameterEntity(doc, name);
  return (entity && entity->etype == XML_INTERNAL_PARAMETER_ENTITY) ? entity : nullptr;
}

xmlParserInputPtr on_resolve_entity(void*, const xmlChar*, const xmlChar*) { return nullptr; }

// Kept for the failure text; nothing is printed.
void on_error(void* user, xmlErrorPtr error) {
  guarded(user, [&](Rewriter& r) { r.note_error(*error); });
}

xmlSAXHandler rewrite_handler() {
  xmlSAXHandler sax;
  // Handlers left null are not called, so comments and processing instructions don't reach the
  // output.
  std::memset(&sax, 0, sizeof sax);
  // Without this mark libxml2 ignores the namespace-aware element handlers and the structured
  // error handler.
  sax.initialized = XML_SAX2_MAGIC;
  sax.startDocument = on_start_document;
  sax.endDocument = on_end_document;
  sax.internalSubset = on_internal_subset;
  sax.entityDecl = on_entity_decl;
  sax.getEntity = on_get_entity;
  sax.getParameterEntity = on_get_parameter_entity;
  sax.resolveEntity = on_resolve_entity;
  sax.startElementNs = on_start_element;
  sax.endElementNs = on_end_element;
  sax.characters = on_text;
  sax.ignorableWhitespace = on_text;
  // CDATA comes out as ordinary escaped text with the same meaning.
  sax.cdataBlock = on_text;
  sax.serror = on_error;
  return sax;
}

struct ContextDeleter {
  void operator()(xmlParserCtxtPtr ctxt) const {
    // xmlFreeParserCtxt doesn't free the document that holds the DTD's declarations, so that goes
    // first.
    if (ctxt->myDoc != nullptr) xmlFreeDoc(ctxt->myDoc);
    ctxt->myDoc = nullptr;
    xmlFreeParserCtxt(ctxt);
  }
};

void init_libxml_once() {
  // A local static runs its initialiser once even when several threads arrive together.
  static const bool done = [] {
    xmlInitParser();
    return true;
  }();
  (void)done;
}

}  // namespace

namespace {

// Streams the document through the rewriter.
std::optional<SvgError> read_document(Rewriter& r, std::string_view text) {
  r.reserve(text.size() + 256);
  std::unique_ptr<xmlParserCtxt, ContextDeleter> ctxt(
      xmlCreateMemoryParserCtxt(text.data(), static_cast<int>(text.size())));
  if (!ctxt) return SvgError{SvgErrorKind::ParsingFailed, "out of memory"};
  // The context owns its handler and frees it; the user data is ours, not the context.
  *ctxt->sax = rewrite_handler();
  ctxt->userData = &r;
  // Set before parsing, as the callbacks reach the scratch document through it. The pointer is
  // dead once this function returns, so the failure text has to be made in here.
  r.set_context(ctxt.get());
  // No network, and the text is UTF-8 whatever its first bytes or declaration suggest.
  xmlCtxtUseOptions(ctxt.get(), XML_PARSE_NOENT | XML_PARSE_NONET | XML_PARSE_NOERROR |
                                    XML_PARSE_NOWARNING | XML_PARSE_IGNORE_ENC);
  // Allocated by libxml2's own function, because the context frees it.
  ctxt->encoding = xmlStrdup(reinterpret_cast<const xmlChar*>("UTF-8"));
  xmlParseDocument(ctxt.get());

  // Checked first: a stopped parse may look malformed too, and the recorded reason is the one to
  // report.
  if (r.error()) return *r.error();
  if (!ctxt->wellFormed || !r.saw_root()) {
    return SvgError{SvgErrorKind::ParsingFailed, r.parse_failure()};
  }
  return std::nullopt;
}

Result<RewrittenSvg, SvgError> checked_cost(Rewriter& r) {
  const RenderCost cost = r.drawing_cost();
  if (cost.elements > kMaxSvgElements)
    return fail(SvgError{SvgErrorKind::ElementsLimitReached, {}});
  if (cost.filter_passes > kMaxFilterWork) {
    return fail(SvgError{SvgErrorKind::ParsingFailed, "the filters ask for too much work"});
  }
  return r.take(cost);
}

Result<RewrittenSvg, SvgError> rewrite(std::string_view text, const SvgRenderOptions& options,
                                       PictureBudget& budget, uint64_t max_canvas_bytes) {
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    text.remove_prefix(kByteOrderMark.size());
  }
  // libxml2 makes no context for an empty buffer.
  if (text.empty()) return fail(SvgError{SvgErrorKind::ParsingFailed, "Document is empty"});
  // The parser takes the length as an int.
  if (text.size() > static_cast<size_t>(INT_MAX)) {
    return fail(SvgError{SvgErrorKind::ParsingFailed, "the document is too large"});
  }
  init_libxml_once();
  // The first pass charges embedded pictures to the budget. Restoring it keeps the second pass
  // from paying for the same pictures twice.
  const PictureBudget budget_before = budget;
  std::vector<std::string> sheets;
  {
    // Lives in its own block, so that the first output is freed before the second pass builds
    // another.
    Rewriter r(options, budget, max_canvas_bytes);
    if (auto failed = read_document(r, text)) return fail(std::move(*failed));
    if (!r.late_stylesheet()) return checked_cost(r);
    sheets = r.take_sheets();
  }
  budget = budget_before;
  Rewriter again(options, budget, max_canvas_bytes, &sheets);
  if (auto failed = read_document(again, text)) return fail(std::move(*failed));
  return checked_cost(again);
}

}  // namespace

Result<RewrittenSvg, SvgError> rewrite_svg(std::string_view text, const SvgRenderOptions& options,
                                           uint64_t max_canvas_bytes) {
  PictureBudget budget;
  return rewrite(text, options, budget, max_canvas_bytes);
}

Result<RewrittenSvg, SvgError> rewrite_embedded_svg(std::string_view text,
                                                    const SvgRenderOptions& options,
                                                    PictureBudget& budget) {
  // The canvas limit of 0 goes unused as long as the budget's depth is not 0, which the caller has
  // to see to.
  return rewrite(text, options, budget, 0);
}

}  // namespace imgbind::transformer::svg
