/*
 * Parses an SVG document with libxml2's SAX interface and writes it out again as simpler XML for
 * the renderer. Callbacks reach a Rewriter through the parser's user data; it drops text elements
 * and outside references, expands entities into plain text and replaces the root's size attributes
 * with computed pixel values. A scratch libxml2 document exists only to hold DTD declarations.
 * Limits and size failures stop the parse through the Rewriter's own error, which is reported
 * ahead of any XML error.
 */
#include "transformer/svg/svg_rewrite.h"

#include <libxml/SAX2.h>
#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>
#include <new>
#include <optional>

namespace imgbind::transformer::svg {

namespace {

// Compared with resolved URIs rather than prefixes, so a document may bind any prefix to them.
constexpr std::string_view kSvgNamespace = "http://www.w3.org/2000/svg";
constexpr std::string_view kXlinkNamespace = "http://www.w3.org/1999/xlink";
constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";

// A null pointer becomes an empty view. The view borrows libxml2's memory, so anything kept must
// be copied.
std::string_view sv(const xmlChar* s) {
  return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view();
}

// Elements without a namespace count as SVG, so a document that lacks an xmlns declaration is
// still accepted.
bool in_svg_namespace(const xmlChar* uri) { return uri == nullptr || sv(uri) == kSvgNamespace; }

// A reference that cannot reach outside the document.
bool is_inline_reference(std::string_view value) {
  const size_t start = value.find_first_not_of(" \t\r\n");
  // An empty or blank reference names nothing to load and is kept.
  if (start == std::string_view::npos) return true;
  value.remove_prefix(start);
  if (value.front() == '#') return true;
  constexpr std::string_view kData = "data:";
  if (value.size() < kData.size()) return false;
  for (size_t i = 0; i < kData.size(); ++i) {
    // Setting bit 0x20 folds ASCII capitals: 'D' (0x44) becomes 'd' (0x64), while ':' (0x3A) has
    // the bit already. So "DATA:" matches too.
    if ((value[i] | 0x20) != kData[i]) return false;
  }
  return true;
}

// Views into the parser's arrays, usable only during the callback that received them.
struct Attribute {
  std::string_view local;
  std::string_view prefix;
  const xmlChar* uri;
  std::string_view value;
};

// libxml2 passes five pointers for each attribute: local name, prefix, namespace URI, value start
// and value end. The value is not null-terminated, so its length comes from the two ends.
Attribute attribute_at(const xmlChar** attributes, int i) {
  const xmlChar** a = attributes + 5 * i;
  const auto* begin = reinterpret_cast<const char*>(a[3]);
  const auto* end = reinterpret_cast<const char*>(a[4]);
  return Attribute{sv(a[0]), sv(a[1]), a[2], std::string_view(begin, end - begin)};
}

// Drops href, plain or XLink, unless it stays inline, and drops xml:base because it would change
// what references resolve against.
bool is_dropped_attribute(const Attribute& a) {
  if (a.local == "href" && (a.uri == nullptr || sv(a.uri) == kXlinkNamespace)) {
    return !is_inline_reference(a.value);
  }
  return a.local == "base" && sv(a.uri) == kXmlNamespace;
}

// Shortest round-trip form, whatever the C locale's decimal point.
std::string format_number(double v) {
  // Enough for the longest shortest-form double, which takes 24 characters. A float argument is
  // widened first, so 0.1f is written as 0.10000000149011612.
  char buf[32];
  const auto written = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, written.ptr);
}

// Markup characters as references; in attribute values also the blanks that a parser
// would otherwise normalise away.
void append_escaped(std::string& out, std::string_view s, bool attribute) {
  // Working byte by byte is fine for UTF-8, since bytes of multi-byte characters never equal these
  // ASCII ones.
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
  // The line comes first, then the column, as in "message at 3:17".
  return text + " at " + std::to_string(e.line) + ':' + std::to_string(e.int2);
}

// Holds the state of one rewrite. The depth counts open elements, including those in a dropped
// subtree, so that its end can be recognised. Once error_ is set, later element and text callbacks
// do nothing and the output is no longer used.
class Rewriter {
 public:
  explicit Rewriter(const SvgRenderOptions& options) : options_(options) {}

  void set_context(xmlParserCtxtPtr ctxt) { ctxt_ = ctxt; }
  xmlParserCtxtPtr context() const { return ctxt_; }
  const std::optional<SvgError>& error() const { return error_; }
  bool saw_root() const { return root_done_; }
  // Moves the output away, so it is called once, after a successful parse.
  RewrittenSvg take() { return RewrittenSvg{std::move(out_), size_}; }
  void reserve(size_t n) { out_.reserve(std::min(n, kMaxRewrittenSvgBytes)); }

  // The first error explains a document best; libxml2 remembers only the last.
  void note_error(const xmlError& e) {
    // Recoverable errors and warnings are passed over, because they do not make the parse fail.
    if (!first_error_ && e.level == XML_ERR_FATAL) first_error_ = xml_error_text(e);
  }
  std::string parse_failure() const {
    if (first_error_) return *first_error_;
    const xmlError* e = xmlCtxtGetLastError(ctxt_);
    return e ? xml_error_text(*e) : "malformed XML";
  }

  void stop(SvgError e) {
    // The first reason is kept; a later stop cannot replace it.
    if (!error_) error_ = std::move(e);
    xmlStopParser(ctxt_);
  }

  void start_element(const xmlChar* local, const xmlChar* prefix, const xmlChar* uri,
                     int nb_namespaces, const xmlChar** namespaces, int nb_attributes,
                     const xmlChar** attributes) {
    if (error_) return;
    // Counted before the skip test, so elements inside dropped text also use up the limit.
    if (++elements_ > kMaxSvgElements)
      return stop(SvgError{SvgErrorKind::ElementsLimitReached, {}});
    // Raised even while skipping, to pair with the decrement in end_element.
    ++depth_;
    if (skip_from_ != 0) return;
    const bool root = !root_done_;
    if (root) {
      if (sv(local) != "svg" || !in_svg_namespace(uri)) {
        return stop(
            SvgError{SvgErrorKind::ParsingFailed, "the root element is not an svg element"});
      }
      // The root is marked as seen only after its size is accepted; on failure read_root_size has
      // already stopped the parse.
      if (!read_root_size(nb_attributes, attributes)) return;
      root_done_ = true;
    } else if (sv(local) == "text" && in_svg_namespace(uri)) {
      // In svg > text > tspan the depths are 1, 2, 3, so this stores 2 and everything is ignored
      // until the element at depth 2 closes.
      skip_from_ = depth_;
      return;
    }
    out_ += '<';
    append_name(prefix, local);
    append_namespaces(nb_namespaces, namespaces);
    append_attributes(nb_attributes, attributes, root);
    // Comes after append_attributes has left out the old size attributes; writing both would give
    // duplicates, which is malformed XML.
    if (root) append_root_size();
    out_ += '>';
    check_size();
  }

  void end_element(const xmlChar* local, const xmlChar* prefix) {
    if (error_) return;
    if (skip_from_ != 0) {
      // Compared before the decrement, while the depth still counts the closing element. The
      // dropped element's own end tag is skipped too, matching its unwritten start tag.
      if (depth_ == skip_from_) skip_from_ = 0;
      --depth_;
      return;
    }
    --depth_;
    out_ += "</";
    append_name(prefix, local);
    out_ += '>';
    check_size();
  }

  void text(const xmlChar* ch, int len) {
    // Depth 0 means outside the root, where no character data belongs in the output.
    if (error_ || skip_from_ != 0 || depth_ == 0) return;
    append_escaped(out_, std::string_view(reinterpret_cast<const char*>(ch), len), false);
    check_size();
  }

 private:
  bool read_root_size(int nb_attributes, const xmlChar** attributes) {
    RootSizeAttributes root;
    for (int i = 0; i < nb_attributes; ++i) {
      const Attribute a = attribute_at(attributes, i);
      // Only attributes without a namespace set the size; a prefixed width is another attribute.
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
    return true;
  }

  void append_name(const xmlChar* prefix, const xmlChar* local) {
    if (prefix != nullptr) {
      out_ += sv(prefix);
      out_ += ':';
    }
    out_ += sv(local);
  }

  void append_namespaces(int count, const xmlChar** namespaces) {
    for (int i = 0; i < count; ++i) {
      // A null prefix marks the default namespace declaration, and the null then appends nothing
      // as a name.
      out_ += namespaces[2 * i] ? " xmlns:" : " xmlns";
      out_ += sv(namespaces[2 * i]);
      out_ += "=\"";
      append_escaped(out_, sv(namespaces[2 * i + 1]), true);
      out_ += '"';
    }
  }

  void append_attributes(int count, const xmlChar** attributes, bool root) {
    for (int i = 0; i < count; ++i) {
      const Attribute a = attribute_at(attributes, i);
      if (is_dropped_attribute(a)) continue;
      // Only the root loses these; a nested svg element keeps its own width, height and viewBox.
      if (root && a.uri == nullptr &&
          (a.local == "width" || a.local == "height" || a.local == "viewBox")) {
        continue;
      }
      out_ += ' ';
      if (!a.prefix.empty()) {
        out_ += a.prefix;
        out_ += ':';
      }
      out_ += a.local;
      out_ += "=\"";
      append_escaped(out_, a.value, true);
      out_ += '"';
    }
  }

  void append_root_size() {
    const ViewBox& vb = size_.view_box;
    // Plain pixel numbers leave the renderer no percentages or units to resolve at the root.
    out_ += " width=\"" + format_number(size_.width) + "\" height=\"" +
            format_number(size_.height) + "\" viewBox=\"" + format_number(vb.x) + ' ' +
            format_number(vb.y) + ' ' + format_number(vb.width) + ' ' + format_number(vb.height) +
            '"';
  }

  void check_size() {
    // Tested after appending, so the output can pass the limit by what one callback wrote before
    // the parse stops.
    if (out_.size() > kMaxRewrittenSvgBytes) {
      stop(SvgError{
          SvgErrorKind::ParsingFailed,
          "the document is larger than " + std::to_string(kMaxRewrittenSvgBytes) + " bytes"});
    }
  }

  // Held by reference, so the options must outlive the rewriter.
  const SvgRenderOptions& options_;
  xmlParserCtxtPtr ctxt_ = nullptr;
  std::string out_;
  uint64_t elements_ = 0;
  int depth_ = 0;
  int skip_from_ = 0;  // depth of the element dropped with its subtree, 0 when none
  bool root_done_ = false;
  DocumentSize size_;
  // Set by stop for the rewriter's own failures; first_error_ below holds libxml2's first fatal
  // message and is used only when this is empty.
  std::optional<SvgError> error_;
  std::optional<std::string> first_error_;
};

Rewriter& rewriter(void* user) { return *static_cast<Rewriter*>(user); }

// libxml2 calls back through C frames: nothing may be thrown across them.
template <class F>
void guarded(void* user, F&& body) {
  // Appending to the output may allocate, so running out of memory is turned into a stopped parse.
  try {
    body(rewriter(user));
  } catch (const std::bad_alloc&) {
    rewriter(user).stop(SvgError{SvgErrorKind::ParsingFailed, "out of memory"});
  }
}

// Attributes defaulted by the DTD are included in nb_attributes and are written like the others,
// which matters because the DTD itself is not written out.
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

// Creates the DTD node in the scratch document, where the entity declarations that follow are
// stored.
void on_internal_subset(void* user, const xmlChar* name, const xmlChar* external_id,
                        const xmlChar* system_id) {
  xmlSAX2InternalSubset(rewriter(user).context(), name, external_id, system_id);
}

void on_entity_decl(void* user, const xmlChar* name, int type, const xmlChar* public_id,
                    const xmlChar* system_id, xmlChar* content) {
  xmlSAX2EntityDecl(rewriter(user).context(), name, type, public_id, system_id, content);
}

// Looks up the predefined entities such as lt and amp first, then the document's own. An external
// entity is answered as if it were not declared.
xmlEntityPtr on_get_entity(void* user, const xmlChar* name) {
  if (xmlEntityPtr predefined = xmlGetPredefinedEntity(name)) return predefined;
  xmlDocPtr doc = rewriter(user).context()->myDoc;
  if (doc == nullptr) return nullptr;
  xmlEntityPtr entity = xmlGetDocEntity(doc, name);
  return (entity && entity->etype == XML_INTERNAL_GENERAL_ENTITY) ? entity : nullptr;
}

xmlEntityPtr on_get_parameter_entity(void* user, const xmlChar* name) {
  xmlDocPtr doc = rewriter(user).context()->myDoc;
  if (doc == nullptr) return nullptr;
  xmlEntityPtr entity = xmlGetParameterEntity(doc, name);
  return (entity && entity->etype == XML_INTERNAL_PARAMETER_ENTITY) ? entity : nullptr;
}

// Returning null gives the parser no input to read for an external entity.
xmlParserInputPtr on_resolve_entity(void*, const xmlChar*, const xmlChar*) { return nullptr; }

// Kept for the failure text; nothing is printed.
void on_error(void* user, xmlErrorPtr error) {
  guarded(user, [&](Rewriter& r) { r.note_error(*error); });
}

xmlSAXHandler rewrite_handler() {
  xmlSAXHandler sax;
  // Callbacks left null are skipped, so comments and processing instructions never reach the
  // output and no external DTD subset is loaded.
  std::memset(&sax, 0, sizeof sax);
  // Without this mark libxml2 would ignore the namespace-aware element callbacks and the
  // structured error callback.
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
  // CDATA goes through the ordinary text path and comes out escaped instead of as a section.
  sax.cdataBlock = on_text;
  sax.serror = on_error;
  return sax;
}

struct ContextDeleter {
  void operator()(xmlParserCtxtPtr ctxt) const {
    // Freeing a parser context does not free its document, so the scratch document is released
    // first.
    if (ctxt->myDoc != nullptr) xmlFreeDoc(ctxt->myDoc);
    ctxt->myDoc = nullptr;
    xmlFreeParserCtxt(ctxt);
  }
};

void init_libxml_once() {
  static const bool done = [] {
    xmlInitParser();
    return true;
  }();
  (void)done;
}

}  // namespace

Result<RewrittenSvg, SvgError> rewrite_svg(std::string_view text, const SvgRenderOptions& options) {
  // libxml2 makes no context for an empty buffer.
  if (text.empty()) return fail(SvgError{SvgErrorKind::ParsingFailed, "Document is empty"});
  // The libxml2 call below takes the length as an int.
  if (text.size() > static_cast<size_t>(INT_MAX)) {
    return fail(SvgError{SvgErrorKind::ParsingFailed, "the document is too large"});
  }
  init_libxml_once();
  // Declared before the context so that it is destroyed after it, since the context points here as
  // user data.
  Rewriter r(options);
  // The extra room covers the root's rewritten size attributes; longer output simply grows the
  // string.
  r.reserve(text.size() + 256);
  std::unique_ptr<xmlParserCtxt, ContextDeleter> ctxt(
      xmlCreateMemoryParserCtxt(text.data(), static_cast<int>(text.size())));
  if (!ctxt) return fail(SvgError{SvgErrorKind::ParsingFailed, "out of memory"});
  // The context owns its handler and frees it; the user data is ours, not the context.
  *ctxt->sax = rewrite_handler();
  ctxt->userData = &r;
  // Must come before parsing, since the callbacks and stop use this pointer.
  r.set_context(ctxt.get());
  // No network, and the text is UTF-8 whatever its first bytes or declaration suggest.
  xmlCtxtUseOptions(ctxt.get(), XML_PARSE_NOENT | XML_PARSE_NONET | XML_PARSE_NOERROR |
                                    XML_PARSE_NOWARNING | XML_PARSE_IGNORE_ENC);
  // Duplicated because the context frees its encoding string.
  ctxt->encoding = xmlStrdup(reinterpret_cast<const xmlChar*>("UTF-8"));
  xmlParseDocument(ctxt.get());

  // Checked before well-formedness, so a limit or size failure keeps its own kind instead of
  // turning into a parse error.
  if (r.error()) return fail(*r.error());
  if (!ctxt->wellFormed || !r.saw_root()) {
    return fail(SvgError{SvgErrorKind::ParsingFailed, r.parse_failure()});
  }
  return r.take();
}

}  // namespace imgbind::transformer::svg
