// Writing a TQVTXML document as text: declaration, comments before the root, and the
// element tree with the prefixes the text declares.
#include <cstring>
#include <string_view>
#include <vector>

#include "base/qvtstreams.h"
#include "base/qvtxml.h"

namespace {

// Any byte at or above 0x80 means the text is not plain ASCII, so it must be converted before it
// can be written as UTF-8.
bool HasHighBytes(const RawBytes& s) {
  for (const char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  }
  return false;
}

inline bool IsWs(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Comment text with every run of "-" reduced to one "-".
RawBytes CommentText(const RawBytes& s) {
  RawBytes r;
  r.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '-' && !r.empty() && r.back() == '-') continue;
    r += s[i];
  }
  return r;
}

// Strips every byte at or below 32 from both ends, so " \tab\r" becomes "ab"; text made only of
// such bytes gives an empty result.
RawBytes TrimCtl(std::string_view s) {
  std::size_t a = 0, b = s.size();
  while (a < b && static_cast<unsigned char>(s[a]) <= 32) ++a;
  while (b > a && static_cast<unsigned char>(s[b - 1]) <= 32) --b;
  return RawBytes(s.substr(a, b - a));
}

}  // namespace

// Builds the text in out_ and passes it to the stream in blocks of about kFlush bytes; ns_ follows
// element nesting, so every Open needs a matching close on the namespace stack.
class TQVTXMLWriter {
 public:
  TQVTXMLWriter(TQVTXML& doc, TStream* stream, const TQVTXMLWriteNodeCallback& pf, void* pfData, int count)
      : doc_(doc), stream_(stream), pf_(pf), pfData_(pfData), pfCount_(count), ns_(doc.obNamespaceList) {
    utf8_ = doc.tFormatParameter.Encoding == qvtxeUTF8;
    ws_ = doc.tFormatParameter.WhiteSpaces;
    layout_ = doc.tFormatParameter.Ausgabe;
    comments_ = doc.tFormatParameter.Kommentare;
    // The extra room above the flush threshold keeps a Put that passes the threshold from
    // reallocating before Flush empties the buffer.
    out_.reserve(kFlush + 4096);
  }

  bool Run(bool declaration);

 private:
  // 65536 bytes.
  static constexpr std::size_t kFlush = 1 << 16;

  void Put(std::string_view s) {
    out_.append(s);
    if (out_.size() >= kFlush) Flush();
  }
  void Put(char c) { out_ += c; }
  void Flush() {
    if (out_.empty()) return;
    const auto n = static_cast<std::int64_t>(out_.size());
    // A short write is recorded in ok_, and writing goes on; Run reports the result only at the
    // end.
    if (stream_->Write(out_.data(), n) != n) ok_ = false;
    out_.clear();
  }
  void LineEnd() {
    if (layout_ != qvtxaKeinZeilenvorschub) Put('\n');
  }
  void Indent(int depth) {
    if (layout_ == qvtxaEinrueckung && depth > 0) out_.append(static_cast<std::size_t>(depth) * 2, ' ');
  }
  // A name or other ANSI text in the output encoding.
  void PutAnsi(const RawBytes& s) {
    if (utf8_ && HasHighBytes(s)) {
      Put(Win1252ToUTF8(s));
    } else {
      Put(s);
    }
  }
  void PutEscaped(std::string_view s);
  void PutValue(const TQVTByteString& v) {
    if (utf8_) {
      if (v.Encoding() == qvtbeUTF8) {
        Put(v.sRawByteString);
      } else {
        Put(v.UTF8StringGet());
      }
    } else if (v.Encoding() == qvtbeAnsi) {
      Put(v.sRawByteString);
    } else {
      Put(v.AnsiStringGet());
    }
  }
  // The reference may point into scratch_, which the next call overwrites, so the result must be
  // used before ValueText is called again.
  const RawBytes& ValueText(const TQVTByteString& v) {
    if ((utf8_ && v.Encoding() == qvtbeUTF8) || (!utf8_ && v.Encoding() == qvtbeAnsi)) return v.sRawByteString;
    scratch_ = utf8_ ? v.UTF8StringGet() : v.AnsiStringGet();
    return scratch_;
  }
  void PutText(const RawBytes& text);
  // Writes the start of an element; True when it has children to write before its end.
  bool Open(const TQVTXMLElement* e, int depth, RawBytes& name);
  void Close(const TQVTXMLElement* e, int depth, const RawBytes& name, bool hasChildren);
  // Calls the callback once every pfCount_ written nodes. For example, with a count of 100 it
  // fires after the 100th and the 200th node.
  void NodeDone() {
    if (!pf_) return;
    if (++nodeCount_ >= pfCount_) {
      nodeCount_ = 0;
      pf_(pfData_);
    }
  }

  TQVTXML& doc_;
  TStream* stream_;
  // Held by reference, so the callback must outlive the writer; XMLToStream keeps both within one
  // call.
  const TQVTXMLWriteNodeCallback& pf_;
  void* pfData_;
  int pfCount_;
  int nodeCount_ = 0;
  TQVTXMLNamespaceStack ns_;
  bool utf8_;
  TQVTXMLWhiteSpaces ws_;
  TQVTXMLAusgabe layout_;
  bool comments_;
  bool ok_ = true;
  RawBytes out_, scratch_;
};

// Copies each span with no special characters in one append and replaces only the characters that
// need escaping. A newline becomes "&#10;" only in the default whitespace mode, so that it
// survives reading back.
void TQVTXMLWriter::PutEscaped(std::string_view s) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char* rep = nullptr;
    switch (s[i]) {
      case '&': rep = "&amp;"; break;
      case '<': rep = "&lt;"; break;
      case '>': rep = "&gt;"; break;
      case '"': rep = "&quot;"; break;
      case '\'': rep = "&apos;"; break;
      case '\n':
        if (ws_ == qvtxwsDefault) rep = "&#10;";
        break;
      default: break;
    }
    if (rep == nullptr) continue;
    out_.append(s.data() + start, i - start);
    out_.append(rep);
    start = i + 1;
  }
  out_.append(s.data() + start, s.size() - start);
  if (out_.size() >= kFlush) Flush();
}

void TQVTXMLWriter::PutText(const RawBytes& text) {
  // In the default whitespace mode, CDATA also protects leading or trailing whitespace, tabs, line
  // breaks and double spaces, which a reader could otherwise normalize. Text that starts with
  // "<?xml" always goes into CDATA.
  bool cdata = text.size() > 4 && text.compare(0, 5, "<?xml") == 0;
  if (!cdata && ws_ == qvtxwsDefault) {
    cdata = IsWs(text.front()) || IsWs(text.back()) || text.find_first_of("\t\n\r") != RawBytes::npos ||
            text.find("  ") != RawBytes::npos;
  }
  if (!cdata) {
    PutEscaped(text);
    return;
  }
  // "]]>" inside the text ends one section and begins the next, so that the value reads back
  // unchanged.
  Put("<![CDATA[");
  std::size_t start = 0;
  // Example: "a]]>b" gives "<![CDATA[a]]]]><![CDATA[>b]]>". The "]]" stays in the first section
  // and the ">" opens the second.
  for (std::size_t hit = text.find("]]>"); hit != RawBytes::npos; hit = text.find("]]>", hit + 1)) {
    Put(std::string_view(text).substr(start, hit + 2 - start));
    Put("]]><![CDATA[");
    start = hit + 2;
  }
  Put(std::string_view(text).substr(start));
  Put("]]>");
}

bool TQVTXMLWriter::Open(const TQVTXMLElement* e, int depth, RawBytes& name) {
  auto* element = const_cast<TQVTXMLElement*>(e);
  // The element's own declarations are pushed before NameExtern, so the prefix chosen for its name
  // and its attributes can come from them.
  ns_.ElementOpen(element);
  const TQVTXMLElementNamespace* decl = e->GetNamespace();
  ns_.ElementSettings(decl);
  Indent(depth);
  name = ns_.NameExtern(e->sElementName, true);
  Put('<');
  PutAnsi(name);
  if (decl != nullptr) {
    const TQVTXMLNamespace* def = decl->GetNamespaceDefault();
    // A default namespace with an empty URI writes no xmlns attribute.
    if (def != nullptr && !def->sURI.empty()) {
      Put(" xmlns=\"");
      PutEscaped(utf8_ ? Win1252ToUTF8(def->sURI) : def->sURI);
      Put('"');
    }
    for (int i = 0; i < decl->GetCount(); ++i) {
      const TQVTXMLNamespace* ns = decl->ItemGet(i);
      if (ns->sName.empty()) continue;
      Put(" xmlns:");
      PutAnsi(ns->sName);
      Put("=\"");
      PutEscaped(utf8_ ? Win1252ToUTF8(ns->sURI) : ns->sURI);
      Put('"');
    }
  }
  for (int i = 0; i < e->GetAttributeCount(); ++i) {
    const TQVTXMLAttribut* a = e->GetAttribute(i);
    Put(' ');
    PutAnsi(ns_.NameExtern(a->sName, false));
    Put("=\"");
    // A null attribute value is written as an empty value.
    if (!a->tValue.IsNull()) PutEscaped(ValueText(a->tValue));
    Put('"');
  }
  const bool hasChildren = e->GetChildCount() > 0;
  // An element with no value and no children closes itself with "/>" and ends its namespace scope
  // here, so the caller pushes no frame.
  if (e->tValue.IsNull() && !hasChildren) {
    Put("/>");
    LineEnd();
    ns_.ElementClose(element);
    NodeDone();
    return false;
  }
  Put('>');
  if (!e->tValue.IsNull()) PutText(ValueText(e->tValue));
  if (hasChildren) {
    LineEnd();
    return true;
  }
  // With a value but no children, the end tag follows the text on the same line, which is why
  // Close receives false and skips the indent.
  Close(e, depth, name, false);
  return false;
}

void TQVTXMLWriter::Close(const TQVTXMLElement* e, int depth, const RawBytes& name, bool hasChildren) {
  if (hasChildren) Indent(depth);
  Put("</");
  PutAnsi(name);
  Put('>');
  LineEnd();
  ns_.ElementClose(const_cast<TQVTXMLElement*>(e));
  NodeDone();
}

bool TQVTXMLWriter::Run(bool declaration) {
  if (declaration) {
    Put("<?xml version=\"1.0\" encoding=\"");
    // The encoding name is looked up in a table by the encoding enum value.
    Put(cQVTXMLEncodingName[doc_.tFormatParameter.Encoding]);
    Put("\" ?>");
    LineEnd();
  }
  // Each line of the description becomes its own comment. A trailing newline therefore adds a
  // last, empty "<!--  -->".
  if (comments_ && !doc_.FBeschreibung.empty()) {
    std::string_view rest(doc_.FBeschreibung);
    for (;;) {
      const std::size_t lf = rest.find('\n');
      const RawBytes piece = TrimCtl(rest.substr(0, lf));
      Put("<!-- ");
      PutAnsi(CommentText(piece));
      Put(" -->");
      LineEnd();
      if (lf == std::string_view::npos) break;
      rest = rest.substr(lf + 1);
    }
  }
  if (doc_.FRoot) {
    // Walks the tree with an explicit stack, so that deep trees cannot exhaust the stack.
    struct Frame {
      const TQVTXMLElement* element;
      int depth;
      int next;  // index of the next child to write
      RawBytes name;
    };
    std::vector<Frame> stack;
    auto enter = [&](const TQVTXMLElement* e, int depth) {
      if (e->sElementName == "!--") {
        if (!comments_) return;  // a comment element is only written as a comment
        Indent(depth);
        Put("<!-- ");
        if (utf8_) {
          Put(CommentText(e->tValue.UTF8StringGet()));
        } else {
          Put(CommentText(e->tValue.AnsiStringGet()));
        }
        Put(" -->");
        LineEnd();
        NodeDone();
        return;
      }
      RawBytes name;
      // Only elements that still have children to write get a frame. The others are finished
      // completely inside Open.
      if (Open(e, depth, name)) stack.push_back({e, depth, 0, std::move(name)});
    };
    enter(doc_.FRoot.get(), 0);
    while (!stack.empty()) {
      Frame& top = stack.back();
      // Each frame writes its children in order, one per turn of the loop. Its end tag is written
      // only after its last child is done.
      if (top.next < top.element->GetChildCount()) {
        const TQVTXMLElement* child = top.element->GetChild(top.next++);
        enter(child, top.depth + 1);  // may grow the stack: top is not used afterwards
        continue;
      }
      Close(top.element, top.depth, top.name, true);
      stack.pop_back();
    }
  }
  // Writes the rest of the buffer. A failure in this last write also makes the result false.
  Flush();
  return ok_;
}

bool TQVTXML::XMLToStream(TStream* obStream, bool oBeginProcessingInstruction,
                          const TQVTXMLWriteNodeCallback& pfWriteNode, void* pfWriteNodeData, int iWriteNodeCount) {
  // With no stream, nothing is written and the result is false.
  if (obStream == nullptr) return false;
  TQVTXMLWriter writer(*this, obStream, pfWriteNode, pfWriteNodeData, iWriteNodeCount);
  return writer.Run(oBeginProcessingInstruction);
}

bool TQVTXML::XMLToString(RawBytes& sXML, bool oBeginProcessingInstruction, const TQVTXMLWriteNodeCallback& pfWriteNode,
                          void* pfWriteNodeData, int iWriteNodeCount) {
  // Switches the document to Windows-1252 before writing. The change stays in tFormatParameter
  // after the call returns.
  tFormatParameter.Encoding = qvtxeWindows_1252;
  // The string is cleared before writing, so earlier content is replaced and not appended to.
  sXML.clear();
  QVTAnsiStringStream stream(&sXML);
  return XMLToStream(&stream, oBeginProcessingInstruction, pfWriteNode, pfWriteNodeData, iWriteNodeCount);
}
