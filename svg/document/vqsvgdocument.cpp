/*
 * Builds the SVG document that owns a file's elements: it loads from a file, stream or text
 * through an XML DOM, runs the style cascade once the tree is read, and saves back as UTF-8 text.
 * Nested svg elements are documents too; RootDocument climbs the owner chain, and the root holds
 * the shared element table, the style rules and the expansion counters that bound use and paint
 * expansion during a drawing or query. Conditional processing checks required features and
 * languages against this document's lists or the user's environment. The DPI sets the unit
 * factors, and the construction-time reads of registration flags keep the element units linked.
 */
#include "svg/document/vqsvgdocument.h"

#include <algorithm>
#include <cstdlib>

#include "platform/rtl.h"

// ---- Conditional processing of every element ------------------------------------------------------------

namespace {

// Gives null when there is no owner, when the element owns itself, or when the owner is not a
// document.
const TSVGDocument* OwnerDocument(const TSVGElement* e) {
  return e->GetOwner() && e->GetOwner() != e ? dynamic_cast<const TSVGDocument*>(e->GetOwner()) : nullptr;
}

// Splits only at a comma followed by a space: "en, fr" gives "en" and "fr", while "en,fr" stays
// one part.
std::vector<UString> SplitLanguages(const UString& text) {
  std::vector<UString> parts;
  std::size_t p = 0;
  for (;;) {
    const auto q = text.find(u", ", p);
    UString part = Trim(text.substr(p, q == UString::npos ? UString::npos : q - p));
    if (!part.empty()) parts.push_back(std::move(part));
    if (q == UString::npos) break;
    p = q + 2;
  }
  return parts;
}

}  // namespace

// An element outside a document, or with no required features, passes; otherwise every feature
// must be supported.
bool TSVGElement::HasFeatures() const {
  const TSVGDocument* doc = OwnerDocument(this);
  if (!doc) return true;
  for (int i = 0; i < FRequiredFeatures->Count(); ++i)
    if (!doc->SupportsFeature(FRequiredFeatures->Get(i))) return false;
  return true;
}

// The element's own language is tried first; if it fails, each system language is tried until one
// is supported. With neither set the result is true, but an unsupported own language with no
// system languages gives false.
bool TSVGElement::HasLanguages() const {
  const TSVGDocument* doc = OwnerDocument(this);
  if (!doc) return true;
  bool result = true;
  if (!FLanguage.empty()) {
    result = doc->SupportsLanguage(FLanguage);
    if (result) return true;
  }
  for (int i = 0; i < FSystemLanguages->Count(); ++i) {
    result = doc->SupportsLanguage(FSystemLanguages->Get(i));
    if (result) break;
  }
  return result;
}

// Built once, on the first call. The variables are read in order and the first that yields any
// language wins: "fr_FR.UTF-8:en" gives "fr-FR" and "en". "C" and "POSIX" are skipped, and "en-US"
// is used when nothing is found.
TStringList* UserUILanguages() {
  static TStringList* languages = [] {
    auto* list = new TStringList();
    for (const char* var : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
      const char* v = std::getenv(var);
      if (!v || !*v) continue;
      UString text = Utf8ToUString(v);
      std::size_t p = 0;
      for (;;) {
        const auto q = text.find(u':', p);
        UString lang = text.substr(p, q == UString::npos ? UString::npos : q - p);
        // Everything from the first "." or "@" is cut; without either the whole entry is kept.
        lang = lang.substr(0, lang.find_first_of(u".@"));
        for (auto& c : lang)
          if (c == u'_') c = u'-';
        if (!lang.empty() && lang != u"C" && lang != u"POSIX" && list->IndexOf(lang) < 0) list->Add(lang);
        if (q == UString::npos) break;
        p = q + 1;
      }
      if (list->Count() > 0) break;
    }
    if (list->Count() == 0) list->Add(u"en-US");
    return list;
  }();
  return languages;
}

// ---- Document -------------------------------------------------------------------------------------------

// Set by the shape unit once its classes are in the element-class table; read here so that the
// unit is always linked with the document.
extern const bool SVGShapeClassesRegistered;
extern const bool SVGStructureClassesRegistered;
extern const bool SVGGradientClassesRegistered;
extern const bool SVGViewBoxClassesRegistered;
extern const bool SVGTextClassesRegistered;
extern const bool SVGMetadataClassesRegistered;
extern const bool SVGMarkerClassesRegistered;
extern const bool SVGPatternClassesRegistered;

TSVGDocument::TSVGDocument(TSVGElement* aOwner)
    : TSVGCustomViewBox(aOwner), FPrefLanguages(std::make_unique<TStringList>()) {
  static_cast<void>(*static_cast<const volatile bool*>(&SVGViewBoxClassesRegistered));
  FDefaultAspectRatio = std::make_unique<TSVGPreserveAspectRatio>(saXMidYMid, false, false);
  // A change to the default alignment is handled like a change of length.
  FDefaultAspectRatio->OnChange = [this](TObject*) { LengthChanged(); };
  // These defaults are the same ones Clear restores.
  FWidth->SetRaw(100);
  FHeight->SetRaw(100);
  FViewBox->SetRect({0, 0, 100, 100});
  FViewBox->SetSpecified(false);
  static_cast<void>(*static_cast<const volatile bool*>(&SVGShapeClassesRegistered));
  static_cast<void>(*static_cast<const volatile bool*>(&SVGStructureClassesRegistered));
  static_cast<void>(*static_cast<const volatile bool*>(&SVGGradientClassesRegistered));
  static_cast<void>(*static_cast<const volatile bool*>(&SVGTextClassesRegistered));
  static_cast<void>(*static_cast<const volatile bool*>(&SVGMarkerClassesRegistered));
  static_cast<void>(*static_cast<const volatile bool*>(&SVGPatternClassesRegistered));
  // Any addition or removal in the element table marks it modified.
  FAllItems.OnValueNotify = [this](TObject*, TSVGElement* const&, TVQCollectionNotification) {
    FAllItemsModified = true;
  };
  // The preferred languages start as a copy of the user's environment languages.
  FPrefLanguages->Assign(*UserUILanguages());
  FPrefLanguages->OnChange = [this](TObject*) { LengthChanged(); };
  ComputeUnitFactors();
}

// The destroying state is set first, so DoChange stays silent while the items are cleared.
TSVGDocument::~TSVGDocument() {
  FElementState.set(esDestroying);
  OnChange = nullptr;
  ClearItems();
  FDefaultAspectRatio->OnChange = nullptr;
  FAllItems.OnValueNotify = nullptr;
}

// Climbs while the owner is another document, for at most 100000 steps.
TSVGDocument* TSVGDocument::RootDocument() {
  TSVGDocument* doc = this;
  for (int depth = 0; depth < 100000; ++depth) {
    auto* up = doc->GetOwner() && doc->GetOwner() != doc ? dynamic_cast<TSVGDocument*>(doc->GetOwner()) : nullptr;
    if (!up) break;
    doc = up;
  }
  return doc;
}

// Nested documents share the root's table, so an ID resolves across the whole file.
TSVGElementTable* TSVGDocument::GetAllItems() { return &RootDocument()->FAllItems; }

// A nested document and a top document with no view box and no alignment use the base mapping.
// With a view box it is fitted with the document's own alignment; without one, the document's own
// rectangle is fitted with the default alignment.
TMatrix TSVGDocument::GetViewMatrix(const TMatrix& oldTransformation, const TRectF& aRect) {
  if (GetOwner()) return TSVGCustomViewBox::GetViewMatrix(oldTransformation, aRect);
  if (!FViewBox->Specified() && FAspectRatio->GetAlign() == saNone && FDefaultAspectRatio->GetAlign() == saNone)
    return TSVGCustomViewBox::GetViewMatrix(oldTransformation, aRect);
  float sx = 1, sy = 1, tx = aRect.Left, ty = aRect.Top;
  if (FViewBox->Specified()) {
    GetViewBoxTransform(FViewBox.get(), aRect, FAspectRatio.get(), sx, sy, tx, ty);
    return ViewBoxMatrix(FViewBox.get(), sx, sy, tx, ty);
  }
  // The view box holds the document's x, y, width and height here.
  TSVGViewBox box;
  box.SetRect({GetX(), GetY(), GetX() + GetWidth(), GetY() + GetHeight()});
  GetViewBoxTransform(&box, aRect, FDefaultAspectRatio.get(), sx, sy, tx, ty);
  return ViewBoxMatrix(&box, sx, sy, tx, ty);
}

// The count lives on the root. It is reset only when the outermost use expansion starts outside
// any budget scope; inside a scope counts add up. Returns false once the count passes
// kMaxUseExpansions.
bool TSVGDocument::EnterUseExpansion() {
  TSVGDocument* root = RootDocument();
  if (root->FUseDepth++ == 0 && root->FBudgetDepth == 0) root->FUseExpansions = 0;
  return ++root->FUseExpansions <= kMaxUseExpansions;
}

bool TSVGDocument::EnterPaintExpansion() {
  TSVGDocument* root = RootDocument();
  if (root->FPaintDepth++ == 0 && root->FBudgetDepth == 0) root->FPaintExpansions = 0;
  return ++root->FPaintExpansions <= kMaxPaintExpansions;
}

// Only the outermost scope resets the counters, and only those not in the middle of an expansion.
TSVGDocument::TExpansionBudgetScope::TExpansionBudgetScope(const TSVGDocument* doc)
    : FRoot(const_cast<TSVGDocument*>(doc)->RootDocument()) {
  if (FRoot->FBudgetDepth++ != 0) return;
  // the outermost drawing or query starts fresh counts
  if (FRoot->FUseDepth == 0) FRoot->FUseExpansions = 0;
  if (FRoot->FPaintDepth == 0) FRoot->FPaintExpansions = 0;
}

TSVGDocument::TExpansionBudgetScope::~TExpansionBudgetScope() { --FRoot->FBudgetDepth; }

void TSVGDocument::Draw(const TMatrix& aMatrix, TVQGPCanvas* canvas, const TRectF& aRect) {
  // A top-level drawing also clears the opacity layer count before the scope opens.
  if (!GetOwner()) FUseExpansions = FPaintExpansions = FOpacityLayers = 0;
  TExpansionBudgetScope budget(this);
  TSVGCustomViewBox::Draw(aMatrix, canvas, aRect);
}

void TSVGDocument::DrawElement(const TMatrix& aMatrix, TVQGPCanvas* canvas, const TRectF& aRect) {
  if (!GetOwner()) FUseExpansions = FPaintExpansions = FOpacityLayers = 0;
  TExpansionBudgetScope budget(this);
  TSVGCustomViewBox::DrawElement(aMatrix, canvas, aRect);
}

// Queries open a budget scope as well, so they start with fresh counts.
TRectF TSVGDocument::GetLocalBoundsRect() const {
  TExpansionBudgetScope budget(this);
  return TSVGCustomViewBox::GetLocalBoundsRect();
}

TSVGElement* TSVGDocument::ElementAtPos(const TMatrix& aMatrix, TVQGPCanvas* canvas, const TSVGFindOptions& options,
                                        const TRectF& aRect, TPointF pt) {
  TExpansionBudgetScope budget(this);
  return TSVGCustomViewBox::ElementAtPos(aMatrix, canvas, options, aRect, pt);
}

// Each copied rule goes through AddStyle, which merges into a rule of the same selector, and is
// then overwritten by Assign. The sequence is raised to the highest copied one so that later rules
// sort after them. Assigning a document to itself skips the rules, which would otherwise be added
// to the table being iterated.
void TSVGDocument::AssignProperties(const TSVGElement* source) {
  TSVGCustomViewBox::AssignProperties(source);
  const auto* doc = dynamic_cast<const TSVGDocument*>(source);
  if (!doc) return;
  SetDPI(doc->FDPI);
  FOptions = doc->FOptions;
  FFormatStr = doc->FFormatStr;
  FDefaultColorInterpolation = ColorInterpolation = doc->FDefaultColorInterpolation;
  FDefaultColorRendering = ColorRendering = doc->FDefaultColorRendering;
  FDefaultShapeRendering = ShapeRendering = doc->FDefaultShapeRendering;
  FDefaultTextRendering = TextRendering = doc->FDefaultTextRendering;
  FPrefLanguages->Assign(*doc->FPrefLanguages);
  FDefaultAspectRatio->Assign(doc->FDefaultAspectRatio.get());
  // Each rule is copied whole (declarations, importance, order); its text form is not CSS.
  if (doc != this)
    for (const auto& it : doc->FStyles)
      if (it.Value) {
        TSVGStyle* rule = AddStyle(it.Key, UString());
        rule->Assign(it.Value);
        FStyleSequence = std::max(FStyleSequence, rule->Sequence);
      }
}

TSVGElementTypes TSVGDocument::ChildSVGTypes() const {
  return SVGElementTypes({etDesc, etTitle, etMetadata, etCircle, etEllipse, etRectangle, etLine, etPolyline,
                          etPolygon, etPath, etDoc, etGroup, etDefs, etUse, etSymbol, etALink, etLinearGradient,
                          etRadialGradient, etImage, etText, etSwitch, etStyle, etClipPath, etMarker, etScript,
                          etPattern});
}

TSVGOptions TSVGDocument::GetOptions() const {
  // A nested document takes its options from its owner.
  return GetOwner() && GetOwner() != this ? GetOwner()->GetOptions() : FOptions;
}

void TSVGDocument::SetOptions(const TSVGOptions& value) {
  if (value == FOptions) return;
  FOptions = value;
  Reset();
  DoChange(this);
}

void TSVGDocument::ComputeUnitFactors() {
  const float dpi = static_cast<float>(FDPI);
  // At 96 DPI the factors are 1, 1, 1.333, 16, 3.78, 37.8, 96, 1, 1 and 1.
  FUnitFactors = {1, 1, dpi / 72, dpi / 72 * 12, dpi / 2.54f / 10, dpi / 2.54f, dpi, 1, 1, 1};
}

void TSVGDocument::SetDPI(int value) {
  // Values under 10 are raised to 10.
  if (value < 10) value = 10;
  FDPI = value;
  ComputeUnitFactors();
}

void TSVGDocument::SetFormatStr(const UString& value) {
  FormatFloat(value, 123.45);  // an invalid format raises here and the old one stays
  FFormatStr = value;
}

void TSVGDocument::SetDefaultColorInterpolation(TSVGColorInterpolation value) {
  if (value == FDefaultColorInterpolation) return;
  // Setting a default also sets the current value.
  FDefaultColorInterpolation = ColorInterpolation = value;
  DoChange(this);
}
void TSVGDocument::SetDefaultColorRendering(TSVGColorRendering value) {
  if (value == FDefaultColorRendering) return;
  FDefaultColorRendering = ColorRendering = value;
  DoChange(this);
}
void TSVGDocument::SetDefaultShapeRendering(TSVGShapeRendering value) {
  if (value == FDefaultShapeRendering) return;
  FDefaultShapeRendering = ShapeRendering = value;
  DoChange(this);
}
void TSVGDocument::SetDefaultTextRendering(TSVGTextRendering value) {
  if (value == FDefaultTextRendering) return;
  FDefaultTextRendering = TextRendering = value;
  DoChange(this);
}

void TSVGDocument::DoChange(TSVGElement* sender) {
  TSVGCustomViewBox::DoChange(sender);
  // OnChange fires only outside an update and never while the document is being destroyed.
  if (FUpdateCount <= 0 && !FElementState.test(esDestroying) && OnChange) OnChange(sender);
}

// Inside an update, so listeners are not told of each step on its own.
void TSVGDocument::Clear() {
  BeginUpdate();
  try {
    TSVGCustomViewBox::Clear();
    FWidth->SetRaw(100);
    FHeight->SetRaw(100);
    FViewBox->SetRect({0, 0, 100, 100});
    FViewBox->SetSpecified(false);
    FAllItems.Clear();
    FStyles.Clear();
    ColorInterpolation = FDefaultColorInterpolation;
    ColorRendering = FDefaultColorRendering;
    ShapeRendering = FDefaultShapeRendering;
    TextRendering = FDefaultTextRendering;
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

extern const bool SVGDocumentClassRegistered;
// Runs at static initialisation, so the document class is in the class table before any load.
const bool SVGDocumentClassRegistered = [] {
  RegisterSVGElementClass(etDoc, u"TSVGDocument", [](TSVGElement* o) { return new TSVGDocument(o); });
  return true;
}();

// ---- Loading --------------------------------------------------------------------------------------------

void TSVGDocument::LoadFromFile(const UString& fileName) {
  // Opened for reading; other processes may read but not write it meanwhile.
  TFileStream fs(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(fs);
}

void TSVGDocument::LoadFromStream(TStream& stream) {
  xmldom::TXMLDocument xml;
  // DTDs are accepted, so files with a document type declaration load.
  xml.ProhibitDTD = false;
  xml.LoadFromStream(stream);
  LoadFromXML(xml);
}

void TSVGDocument::LoadFromText(const UString& text) {
  // The text is parsed as it stands, so characters outside any 8-bit code page survive.
  xmldom::TXMLDocument xml;
  xml.ProhibitDTD = false;
  xml.LoadFromText(text);
  LoadFromXML(xml);
}

// Throws for a document without a root element or with a root other than svg.
void TSVGDocument::LoadFromXML(const xmldom::TXMLDocument& xml) {
  const TSVGXMLNode* root = xml.DocumentElement();
  if (!root) throw ESVGException(u"Empty XML document");
  if (root->LocalName() != u"svg") throw ESVGException(u"Not a valid SVG");
  LoadFromXML(root);
}

void TSVGDocument::LoadFromXML(const TSVGXMLNode* node) {
  // A node other than svg is ignored here, unlike the overload above, which throws.
  if (node->LocalName() != u"svg") return;
  if (GetOwner()) {
    // A nested svg element: read in place; the top document runs the cascade once for the file.
    TSVGCustomViewBox::LoadFromXML(node);
    return;
  }
  // A top-level load clears the document, reads the tree, then runs the cascade once. DoLoaded
  // always follows DoLoading, even when reading fails.
  BeginUpdate();
  try {
    Clear();
    DoLoading();
    try {
      TSVGCustomViewBox::LoadFromXML(node);
      ApplyStyles();
    } catch (...) {
      DoLoaded();
      throw;
    }
    DoLoaded();
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// A style element adds its rules to the root's sheet and yields no child, hence -1. Unknown types
// throw unless soSkipUnknownXML is set.
int TSVGDocument::AddChildFromXML(const TSVGXMLNode* node) {
  if (!node->IsElement()) return TSVGCustomViewBox::AddChildFromXML(node);
  const TSVGElementType type = SVGTypeOfName(node->LocalName());
  if (type == etNone) return TSVGCustomViewBox::AddChildFromXML(node);
  if (type == etStyle) {
    RootDocument()->LoadStyleSheet(node);
    return -1;
  }
  if (!GetOptions().test(soSkipUnknownXML) && IsUnsupportedSVGType(type))
    throw ESVGException(
        Format(u"Unknown SVG element <%s> in document: %s", {UString(u"ntElement"), node->LocalName()}));
  // Metadata, script and placeholders come from their own unit, which must be linked.
  static_cast<void>(*static_cast<const volatile bool*>(&SVGMetadataClassesRegistered));
  const TSVGElementClassInfo& info = SVGElementClass(type);
  if (!info.Create) return -1;
  // The unique_ptr frees the child if AddItem throws; release runs only once the document holds
  // it.
  std::unique_ptr<TSVGElement> child(info.Create(this));
  const int index = AddItem(child.get());
  child.release();
  return index;
}

// The loose check only parses the XML and checks the root name. The strict one loads a temporary
// document, so any exception while reading gives false.
bool TSVGDocument::IsValidSVG(const UString& text, bool strictVerification) {
  try {
    xmldom::TXMLDocument xml;
    xml.ProhibitDTD = false;
    xml.LoadFromText(text);
    if (!strictVerification) return xml.DocumentElement() && xml.DocumentElement()->LocalName() == u"svg";
    TSVGDocument temp;
    temp.LoadFromXML(xml);
    return true;
  } catch (...) {
    return false;
  }
}

bool TSVGDocument::IsValidSVG(TStream& stream, bool strictVerification) {
  try {
    xmldom::TXMLDocument xml;
    xml.ProhibitDTD = false;
    xml.LoadFromStream(stream);
    if (!strictVerification) return xml.DocumentElement() && xml.DocumentElement()->LocalName() == u"svg";
    TSVGDocument temp;
    temp.LoadFromXML(xml);
    return true;
  } catch (...) {
    return false;
  }
}

// ---- Writing --------------------------------------------------------------------------------------------

void TSVGDocument::SaveToXML(xmldom::TXMLDocument& xml) { SaveToXML(xml.CreateDocumentElement(u"svg")); }

// The namespace declarations are written before the base attributes. In compact mode a length
// whose raw value is 0 is left out, and numbers use the root's format string.
void TSVGDocument::WriteAttributes(TSVGXMLNode* node) {
  node->SetAttribute(u"xmlns", SVGNamespaceURI);
  node->SetAttribute(u"xmlns:xlink", XLinkNamespaceURI);
  TSVGCustomViewBox::WriteAttributes(node);
  const TSVGDocument* top = RootDocument();
  const bool compact = GetOptions().test(soCompactExport);
  const std::pair<const char16_t*, TSVGLength*> lengths[] = {{u"x", Xu()}, {u"y", Yu()}, {u"width", WidthU()},
                                                             {u"height", HeightU()}};
  for (const auto& [name, length] : lengths)
    if (!(length->GetRaw() == 0 && compact))
      WriteAttribute(node, name, FormatSVGLengthValue(length, top->GetFormatStr(), 100, 0), false, true);
  node->SetAttribute(u"version", u"1.1");
}

void TSVGDocument::SaveToStream(TStream& stream, int splitPathLines) {
  xmldom::TXMLDocument xml;
  SaveToXML(xml);
  UString text = xml.SaveToText(true);
  // Long path lines are split only when the limit is over 32.
  if (splitPathLines > 32) {
    TStringList lines;
    lines.SetText(text);
    SplitLongPathLines(&lines, splitPathLines);
    lines.LineBreak = u"\n";
    text = lines.GetText();
  }
  const std::string bytes = UStringToUtf8(text);
  // The text is written as UTF-8 with no byte-order mark added here; empty text writes nothing.
  if (!bytes.empty()) stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

UString TSVGDocument::SaveToText(int splitPathLines) {
  TMemoryStream ms;
  SaveToStream(ms, splitPathLines);
  // The stream is rewound and read back whole, so the text matches exactly what SaveToStream
  // writes.
  std::string bytes(static_cast<std::size_t>(ms.GetSize()), '\0');
  ms.SetPosition(0);
  if (!bytes.empty()) ms.ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  return Utf8ToUString(bytes);
}

// ---- Features and languages -----------------------------------------------------------------------------

bool TSVGDocument::SupportsFeature(const UString& feature) const {
  static const SVGText supported[] = {u"CoreAttribute", u"Structure", u"BasicStructure", u"ConditionalProcessing",
                                      u"Style", u"ViewportAttribute", u"Shape", u"BasicText",
                                      u"BasicPaintAttribute", u"OpacityAttribute", u"BasicGraphicsAttribute",
                                      u"Marker", u"Gradient", u"Clip", u"Filter"};
  // The feature must equal a full entry, searched from index 1; the part after the last "#" is
  // then looked up among the supported names. An entry without "#" is looked up whole, since
  // rfind's npos plus 1 wraps to 0.
  for (std::size_t i = 1; i < SVGFeatureNames.size(); ++i) {
    if (SVGFeatureNames[i] != feature) continue;
    const SVGText name = SVGFeatureNames[i].substr(SVGFeatureNames[i].rfind(u'#') + 1);
    for (SVGText s : supported)
      if (s == name) return true;
    return false;
  }
  return false;
}

bool TSVGDocument::SupportsLanguage(const UString& language) const {
  const std::vector<UString> parts = SplitLanguages(language);
  if (parts.empty()) return false;
  // Each candidate must begin with one of the parts, regardless of case: candidate "en-US" matches
  // "en" and "en-US", but candidate "en" does not match "en-US".
  const TStringList* candidates = GetOptions().test(soUseLocaleForLanguage) ? UserUILanguages() : FPrefLanguages.get();
  for (int i = 0; i < candidates->Count(); ++i) {
    const UString& c = candidates->Get(i);
    for (const UString& p : parts)
      if (c.size() >= p.size() && SameText(c.substr(0, p.size()), p)) return true;
  }
  return false;
}

// An empty id gives the document itself. Otherwise the id is looked up in the root's table, and an
// element that is not a graphic element gives null.
TSVGGraphicElement* SVGRootOf(TSVGDocument* doc, const UString& id) {
  if (!doc) return nullptr;
  if (id.empty()) return doc;
  TSVGElement* e = nullptr;
  if (!doc->GetAllItems()->TryGetValue(id, e)) return nullptr;
  return dynamic_cast<TSVGGraphicElement*>(e);
}
