// Head elements and the elements that carry information rather than flow: <title>, <base>,
// <meta>, <link>, <style>, <bgsound>, <script>, <object> and <map>.
#include <QFileInfo>

#include "html/model/colorreduce.h"
#include "html/model/htmlsubs.h"
#include "html/model/styleparser.h"
#include "html/model/urlsubs.h"
#include "html/viewer/htmlparser.h"
#include "html/viewer/htmlview.h"
#include "platform/rtl.h"

namespace {

// Returns the text of the current tag's attribute of kind Sy, or an empty string when the tag has
// no such attribute, so callers treat a missing attribute and an empty one alike.
UString AttrText(Symb Sy) {
  TAttribute* T = nullptr;
  return TagAttributes->Find(Sy, T) ? T->Name : UString();
}

// The folder part of a file name, with its separator.
UString FolderOf(const UString& Name) {
  // Both slash kinds count as separators: "a/b\c.css" is cut after the backslash and gives "a/b\".
  // A name with no separator gives an empty folder.
  const std::size_t cut = Name.find_last_of(u"/\\");
  return cut == UString::npos ? UString() : Name.substr(0, cut + 1);
}

// Reads the text of a <script> element up to its end tag.
UString ReadScriptBody() {
  UString script;
  while (CurrentChar != 0) {
    if (CurrentChar == u'\r') {
      script += u"\r\n";
      NextChar();
      continue;
    }
    if (CurrentChar == u'<') {
      UString tag(1, u'<');
      NextChar();
      // Only slashes and letters are gathered, tested through UpperChar, so "</SCRIPT" and
      // "</script" compare equal after lower-casing. Any other character stops the gathering and
      // stays current.
      while (CurrentChar == u'/' || (UpperChar >= u'A' && UpperChar <= u'Z')) {
        tag += CurrentChar;
        NextChar();
      }
      if (LowerCase(tag) == u"</script") {
        int extra = 0;
        while (CurrentChar != 0 && CurrentChar != u'>' && extra++ < 6) NextChar();
        if (CurrentChar == u'>') NextChar();
        return script;
      }
      // A tag that is not the end tag stays in the script text as it was read, and reading
      // continues from the character that stopped it.
      script += tag;
      continue;
    }
    script += CurrentChar;
    NextChar();
  }
  return script;
}

}  // namespace

// Joins consecutive text tokens into the title. The first symbol that is not text, normally the
// end tag, is left current for the caller.
void HandleTitle() {
  ParsedTitle.clear();
  NextSymbol();
  while (CurrentSymbol == TextSy) {
    ParsedTitle += TextToken->S();
    NextSymbol();
  }
}

void HandleBase() {
  for (int i = 0; i < TagAttributes->Count(); ++i) {
    const TAttribute& a = *TagAttributes->Items(i);
    // When an attribute repeats, the last one wins.
    if (a.Which == HrefSy) ParsedBase = a.Name;
    if (a.Which == TargetSy) ParsedBaseTarget = a.Name;
  }
  NextSymbol();
}

void HandleMeta() {
  const UString httpEq = AttrText(HttpEqSy);
  const UString name = AttrText(NameSy);
  const UString content = AttrText(ContentSy);
  // A content-type meta changes the character set only when no earlier step fixed it and a viewer
  // exists. A name from the charset table wins; otherwise any content containing "utf-8" switches
  // the top style to UTF-8.
  if (!CharsetFixed && ViewerObject && LowerCase(httpEq) == u"content-type") {
    int charset = 0;
    if (MatchCharsetName(content, charset))
      TopStyle().AssignCharSet(static_cast<TFontCharset>(charset));
    else if (LowerCase(content).find(u"utf-8") != UString::npos)
      TopStyle().AssignUTF8();
  }
  // The handler gets all three values, with empty strings for missing attributes, whether or not
  // the charset was used.
  if (MetaHandler) MetaHandler(ViewerObject, httpEq, name, content);
  NextSymbol();
}

void HandleLink() {
  UString url, rel, rev;
  bool styleSheet = false;
  for (int i = 0; i < TagAttributes->Count(); ++i) {
    const TAttribute& a = *TagAttributes->Items(i);
    if (a.Which == HrefSy) url = a.Name;
    if (a.Which == RelSy) {
      rel = a.Name;
      styleSheet = LowerCase(rel) == u"stylesheet";
    }
    if (a.Which == RevSy) rev = a.Name;
  }
  // Only a rel="stylesheet" link with an href loads a sheet. Any Exception raised inside is caught
  // below, and the link handler is called either way.
  if (styleSheet && !url.empty() && ViewerObject) {
    try {
      UString text, path;
      bool fromHost = false;
      // A viewer with a stream request handler may deliver the sheet itself.
      auto* viewer = dynamic_cast<THtmlViewer*>(ViewerObject);
      if (viewer && viewer->OnhtStreamRequest) {
        const TExpandNameEvent& expand = ParserPropStack->MasterList->ExpandName;
        if (expand) {
          UString expanded = url;
          expand(viewer, url, expanded);
          url = expanded;
          path = GetURLBase(url);
        }
        TStream* stream = nullptr;
        viewer->OnhtStreamRequest(viewer, url, stream);
        if (stream) {
          ReadStreamAsUtf8(*stream, text);
          fromHost = true;
        }
        // With a name expander present, the local-file route below is skipped even when the stream
        // request delivered nothing.
        if (expand) fromHost = true;
      }
      if (!fromHost) {
        // Without a host stream the viewer expands the name, and the file is read only if it
        // exists. Its folder becomes the base path handed to the sheet parser.
        url = ViewerObject->HtmlExpandFilename(url);
        path = FolderOf(url);
        if (QFileInfo::exists(QString::fromUtf16(url.data(), static_cast<qsizetype>(url.size()))))
          ReadFileAsUtf8(url, text);
      }
      if (!text.empty()) {
        std::size_t pos = 0;
        // Feeds the sheet one character at a time, dropping line feeds and turning tabs into
        // spaces, and returns 0 once the text is used up.
        auto getChar = [&text, &pos]() -> char16_t {
          while (pos < text.size()) {
            const char16_t c = text[pos++];
            if (c == u'\n') continue;
            return c == u'\t' ? u' ' : c;
          }
          return 0;
        };
        // The first character is read before the call and handed over together with the reader.
        char16_t ch = getChar();
        ParseStyleSheet(*ParserPropStack->MasterList->Styles, ch, getChar, true, path);
      }
    } catch (const Exception&) {
      // An unreadable sheet is left out.
    }
  }
  if (LinkHandler) LinkHandler(ViewerObject, rel, rev, url);
  NextSymbol();
}

void HandleStyle() {
  // The ">" of <style> is still the current character.
  char16_t ch = CurrentChar;
  ParseStyleSheet(
      *ParserPropStack->MasterList->Styles, ch,
      []() -> char16_t {
        ReadNormalizedChar();
        return CurrentChar;
      },
      false, UString());
  // The character held in ch becomes current again, and UpperChar is recomputed for ASCII letters
  // only, so NextSymbol resumes where the sheet parser stopped.
  CurrentChar = ch;
  UpperChar = ch >= u'a' && ch <= u'z' ? static_cast<char16_t>(ch - 32) : ch;
  NextSymbol();
}

void HandleSound() {
  TAttribute* src = nullptr;
  if (SoundHandler && TagAttributes->Find(SrcSy, src)) {
    TAttribute* loop = nullptr;
    // Without a loop attribute the sound is requested with a loop count of 1.
    SoundHandler(ViewerObject, src->Name, TagAttributes->Find(LoopSy, loop) ? loop->Value : 1, false);
  }
  NextSymbol();
}

void HandleScript() {
  // The ">" of <script> is still the current character.
  TSectionList* master = ParserPropStack->MasterList;
  // The body is read and skipped even when nothing receives it; only delivery depends on an
  // OnScript handler.
  const bool deliver = master && master->TheOwner && master->TheOwner->OnScript();
  // type is preferred; language is used only when type is missing or empty.
  UString contentType = AttrText(TypeSy);
  if (contentType.empty()) contentType = AttrText(LanguageSy);
  const UString name = AttrText(NameSy);
  const UString src = AttrText(SrcSy);
  const bool savedInScript = InScript;
  // InScript is set while the body is read and then restored, so an outer value survives.
  InScript = true;
  NextChar();
  const UString script = ReadScriptBody();
  InScript = savedInScript;
  if (deliver) master->TheOwner->OnScript()(ViewerObject, name, contentType, src, script);
  NextSymbol();
}

void HandleObject() {
  // Without an object handler the object's content (parameters and fallback) is read as
  // ordinary content.
  auto* viewer = dynamic_cast<THtmlViewer*>(ViewerObject);
  if (!viewer || !viewer->OnObjectTag) {
    NextSymbol();
    return;
  }
  // 1. The object's panel, not placed yet.
  const std::unique_ptr<TStringList> attributes = TagAttributes->CreateStringList();
  const int tagIndex = TagIndex;
  if (!CurrentSection) NewSection();
  PushElementStyle(u"object");
  // The border style is read while the object's style is on top and is used only if the host keeps
  // the panel.
  const bool bordered = TopStyle().GetBorderStyle() != bssNone;
  std::unique_ptr<TPanelObj> panelObj(CurrentSection->CreatePanel(TagAttributes.get(), CurrentCell));
  panelObj->ProcessProperties(TopStyle());
  // 2. Its parameters.
  TStringList params;
  // Collects the <param> tags directly after the object tag. A param with a name and a value gives
  // "name=value", one without a value gives just the name, and one without a name is skipped.
  // Example: <param name=a value=1><param name=b> gives "a=1" and "b".
  do {
    SkipBlanks();
    NextSymbol();
    TAttribute* name = nullptr;
    if (CurrentSymbol == ParamSy && TagAttributes->Find(NameSy, name)) {
      TAttribute* value = nullptr;
      params.Add(TagAttributes->Find(ValueSy, value) ? name->Name + u"=" + value->Name : name->Name);
    }
  } while (CurrentSymbol == ParamSy);
  // 3. The host decides: its panel in place of the fallback content, or the fallback.
  bool wantPanel = false;
  viewer->OnObjectTag(viewer, panelObj->Panel, *attributes, params, wantPanel);
  // When the host declines or gives no panel, returning frees panelObj, and the symbol after the
  // params is left to the caller.
  if (!wantPanel || !panelObj->Panel) {
    PopElement(u"object");
    return;  // the panel goes; the token after the parameters is ordinary content
  }
  if (bordered) ParserPropStack->MasterList->ProcessInlines(ParserPropStack->SIndex, &TopStyle(), true);
  // The panel's current size becomes its set size.
  panelObj->SetWidth = panelObj->Panel->width();
  panelObj->SetHeight = panelObj->Panel->height();
  // The section takes ownership of the panel object here.
  CurrentSection->AddPanel1(panelObj.release(), tagIndex);
  PopElement(u"object");
  while (CurrentSymbol != ObjectEndSy && CurrentSymbol != EofSy) NextSymbol();
}

void HandleMap() {
  auto item = std::make_unique<TMapItem>();
  item->MapName = UpperCase(AttrText(NameSy));
  NextSymbol();
  int others = 0;
  // Reading stops at </map>, at the end of the text, or after three symbols that are neither areas
  // nor text. Example: <map><area><div><p><b> stops at the third of div, p, b.
  while (CurrentSymbol != MapEndSy && CurrentSymbol != EofSy && others < 3) {
    if (CurrentSymbol == AreaSy)
      item->AddArea(*TagAttributes);
    else if (CurrentSymbol != TextSy)
      ++others;
    NextSymbol();
  }
  // Only a closed map is added to the map list. Otherwise the unique_ptr frees the item, and the
  // current symbol is left for the caller.
  if (CurrentSymbol == MapEndSy) {
    ParserPropStack->MasterList->MapList->Add(static_cast<TObject*>(item.release()));
    NextSymbol();
  }
}
