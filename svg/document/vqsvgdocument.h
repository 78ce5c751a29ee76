// The root of an SVG object model: element table, options, DPI and unit factors, default rendering
// settings, loading from SVG text and writing back to XML.
// A nested "svg" element is a document owned by the enclosing one; the whole file shares the
// top document's element table and style rules.
#pragma once

#include <functional>
#include <vector>

#include "platform/streams.h"
#include "svg/document/vqsvgcss.h"
#include "svg/document/vqsvgviewbox.h"

// Sender is the element concerned; doDraw, element, doDefault come preset and may be changed.
using TSVGDrawingQEvent =
    std::function<void(TSVGElement* sender, const TMatrix& aMatrix, TVQGPCanvas* canvas, const TRectF& aRect, bool& doDraw)>;
using TSVGDrawingEvent =
    std::function<void(TSVGElement* sender, const TMatrix& aMatrix, TVQGPCanvas* canvas, const TRectF& aRect)>;
using TSVGShouldDrawQEvent = std::function<void(TSVGElement* sender, bool& doDraw)>;
using TSVGGraphicElementFoundEvent = std::function<void(TSVGElement* sender, TSVGElement*& element)>;
using TSVGDrawingModificationEvent =
    std::function<void(TSVGElement* sender, TMatrix& aMatrix, TVQGPCanvas* canvas, TRectF& aRect, bool& doDefault)>;
using TSVGParserNodeEvent = std::function<void(TSVGElement* sender, const TSVGXMLNode* node)>;
using TSVGElementEvent = std::function<void(TSVGElement* sender, TSVGElement* element)>;
using TSVGSavingElementEvent =
    std::function<void(TSVGElement* sender, TSVGElement* element, TSVGXMLNode* node, bool& doSave)>;
using TSVGSaveElementEvent = std::function<void(TSVGElement* sender, TSVGElement* element, TSVGXMLNode* node)>;
class TSVGCustomGradient;
class TSVGMarker;
class TSVGPattern;

class TSVGDocument : public TSVGCustomViewBox {
 public:
  // The binary object stream reads and writes the fields it streams directly.
  friend struct TSVGStreamAccess;
  explicit TSVGDocument(TSVGElement* aOwner = nullptr);
  ~TSVGDocument() override;
  UString ClassName() const override { return u"TSVGDocument"; }
  TSVGElement* NewInstance(TSVGElement* aOwner) const override { return new TSVGDocument(aOwner); }
  TSVGElementType GetSVGType() const override { return etDoc; }
  TSVGElementTypes ChildSVGTypes() const override;

  // ---- element table and options
  TSVGElementTable FAllItems;
  // The top document's table: one id space per file.
  TSVGElementTable* GetAllItems() override;
  // The document at the top of the owner chain (this for a top document).
  TSVGDocument* RootDocument();
  const TSVGDocument* RootDocument() const { return const_cast<TSVGDocument*>(this)->RootDocument(); }

  // ---- view box: documents without a view box are fitted by the default aspect ratio
  TSVGPreserveAspectRatio* DefaultAspectRatio() const { return FDefaultAspectRatio.get(); }
  void SetDefaultAspectRatio(const TSVGPreserveAspectRatio* value) { FDefaultAspectRatio->Assign(value); }
  TMatrix GetViewMatrix(const TMatrix& oldTransformation, const TRectF& aRect) override;
  using TSVGCustomViewBox::GetViewMatrix;
  void AssignProperties(const TSVGElement* source) override;
  // A top document starts every drawing with a fresh count of use expansions.
  using TSVGCustomViewBox::Draw;
  using TSVGCustomViewBox::ElementAtPos;
  void Draw(const TMatrix& aMatrix, TVQGPCanvas* canvas, const TRectF& aRect) override;
  void DrawElement(const TMatrix& aMatrix, TVQGPCanvas* canvas, const TRectF& aRect) override;
  // Counts one expansion of a use element by a drawing, a hit test, a bounds or a shape query; False
  // once the work has used up its share. The outermost expansion outside a drawing or a document
  // query starts a fresh count. Every call is paired with LeaveUseExpansion.
  bool EnterUseExpansion();
  void LeaveUseExpansion() { --FUseDepth; }
  static constexpr int kMaxUseExpansions = 1000;
  // A drawing or a document query in progress: use expansions inside it share one budget.
  class TExpansionBudgetScope {
   public:
    explicit TExpansionBudgetScope(const TSVGDocument* doc);
    ~TExpansionBudgetScope();
    TExpansionBudgetScope(const TExpansionBudgetScope&) = delete;
    TExpansionBudgetScope& operator=(const TExpansionBudgetScope&) = delete;

   private:
    TSVGDocument* FRoot;
  };
  TRectF GetLocalBoundsRect() const override;
  TSVGElement* ElementAtPos(const TMatrix& aMatrix, TVQGPCanvas* canvas, const TSVGFindOptions& options,
                            const TRectF& aRect, TPointF pt) override;
  // Counts one pattern tile rendered; False once the drawing has used up its share (markers and
  // patterns inside markers and patterns must not multiply without end).
  bool CountPaintExpansion() { return ++FPaintExpansions <= kMaxPaintExpansions; }
  static constexpr int kMaxPaintExpansions = 1000;
  // Counts one marker placement of a drawing or a hit test against the same share; the outermost
  // placement outside a drawing or a document query starts a fresh count. Every call is paired
  // with LeavePaintExpansion.
  bool EnterPaintExpansion();
  void LeavePaintExpansion() { --FPaintDepth; }
  // Opens one opacity layer; False once the drawing has used up its share or too many are nested.
  bool EnterOpacityLayer();
  void LeaveOpacityLayer() { --FLayerDepth; }
  static constexpr int kMaxOpacityLayers = 256;
  static constexpr int kMaxLayerDepth = 4;
  // A nested document with an owner answers its owner's options.
  TSVGOptions GetOptions() const override;
  void SetOptions(const TSVGOptions& value);

  int GetDPI() const { return FDPI; }
  // Below 10 becomes 10; the unit factors follow.
  void SetDPI(int value);
  const TSVGUnitFactors& UnitFactors() const { return FUnitFactors; }
  const UString& GetFormatStr() const { return FFormatStr; }
  void SetFormatStr(const UString& value);
  UString GetPreferredLanguage() const { return FPrefLanguages->GetCommaText(); }
  void SetPreferredLanguage(const UString& value) { FPrefLanguages->SetCommaText(value); }

  // ---- default rendering settings: a change sets the default and the current value
  TSVGColorInterpolation GetDefaultColorInterpolation() const { return FDefaultColorInterpolation; }
  TSVGColorRendering GetDefaultColorRendering() const { return FDefaultColorRendering; }
  TSVGShapeRendering GetDefaultShapeRendering() const { return FDefaultShapeRendering; }
  TSVGTextRendering GetDefaultTextRendering() const { return FDefaultTextRendering; }
  void SetDefaultColorInterpolation(TSVGColorInterpolation value);
  void SetDefaultColorRendering(TSVGColorRendering value);
  void SetDefaultShapeRendering(TSVGShapeRendering value);
  void SetDefaultTextRendering(TSVGTextRendering value);
  TSVGColorInterpolation ColorInterpolation = sciSRGB;
  TSVGColorRendering ColorRendering = clrnAuto;
  TSVGShapeRendering ShapeRendering = srnGeometricPrecision;
  TSVGTextRendering TextRendering = txrnAuto;

  // ---- events
  TNotifyEvent OnChange;
  // Drawing events (vqsvgdrawevents.cpp); Sender is the element being drawn, also for the
  // elements of nested svg elements.
  TSVGDrawingQEvent OnDrawing;
  TSVGDrawingEvent OnDrawn;
  TSVGShouldDrawQEvent OnShouldDraw;
  TSVGGraphicElementFoundEvent OnElementFound;
  TSVGDrawingModificationEvent OnDisableAppearance;

  // ---- drawing one element, or the part of the document before or after it (vqsvgdrawevents.cpp)
  using TSVGCustomViewBox::DrawElement;
  // The element alone, with its ancestors' transforms and clips, when the document should draw and
  // the element is visible.
  virtual void DrawElement(TSVGGraphicElement* element, const TMatrix& aMatrix, const TRectF& aRect,
                           TVQGPCanvas* canvas);
  // The same with the document's view matrix for aRect.
  void DrawElement(TSVGGraphicElement* element, TVQGPCanvas* canvas, const TRectF& aRect);
  // Everything drawn before the element (and the element itself with includeElement).
  virtual void DrawBeforeElement(TSVGGraphicElement* element, const TMatrix& aMatrix, bool includeElement,
                                 const TRectF& aRect, TVQGPCanvas* canvas);
  // Everything drawn after the element (and the element itself with includeElement).
  virtual void DrawAfterElement(TSVGGraphicElement* element, const TMatrix& aMatrix, bool includeElement,
                                const TRectF& aRect, TVQGPCanvas* canvas);
  TNotifyEvent OnLoading;
  TNotifyEvent OnLoaded;

  // ---- tree events (vqsvgelementevents.cpp); the top document raises them for the whole file
  // Sender is the element about to read node; its attributes and children are not read yet.
  TSVGParserNodeEvent OnParsingNode;
  // Sender is the document; element and all its children are read.
  TSVGElementEvent OnParsedNode;
  // Sender is the parent, element the child just added, or the child removed and not yet freed.
  // Neither fires while the document updates (loading, Clear) or is destroyed.
  TSVGElementEvent OnAddElement;
  TSVGElementEvent OnRemoveElement;
  // Sender is the document. doSave comes preset True; False leaves the element and its children out
  // of the output. Not asked for the top document itself, nor for a disabled element unless
  // soExportDisabled is set.
  TSVGSavingElementEvent OnSavingElement;
  // After the element's attributes and children are written.
  TSVGSaveElementEvent OnSavedElement;
  // A child of sender (an element of this document, or the document itself) was added, extracted
  // or removed; a removed child is not yet freed. Raises the add and remove events and sends DoChange.
  virtual void ChildNotify(TSVGElement* sender, TSVGElement* child, TVQCollectionNotification action);

  void DoChange(TSVGElement* sender) override;
  void Clear() override;

  // ---- loading: each replaces the content. Parse errors of the XML layer (xmldom::EXMLDocError)
  // and ESVGException "Empty XML document" / "Not a valid SVG" leave the old content untouched.
  void LoadFromFile(const UString& fileName);
  virtual void LoadFromStream(TStream& stream);
  virtual void LoadFromText(const UString& text);
  void LoadFromXML(const xmldom::TXMLDocument& xml);
  // The object stream of the document and all its elements (vqsvgbinary.cpp). Loading raises
  // EReadError for a stream of another class and leaves the content untouched then; a failure
  // inside the stream leaves the part read so far.
  virtual void LoadFromBinaryStream(TStream& stream);
  virtual void SaveToBinaryStream(TStream& stream);
  void LoadFromXML(const TSVGXMLNode* node) override;
  int AddChildFromXML(const TSVGXMLNode* node) override;
  // ---- style rules (vqsvgcss.cpp)
  // The rules of the whole file (the top document's table).
  TSVGStyleTable* Styles() { return &RootDocument()->FStyles; }
  // Adds the declarations to the rule of that selector, or a new rule; result: the rule.
  virtual TSVGStyle* AddStyle(const UString& selector, const UString& declarations);
  // Parses a style-sheet text into rules.
  virtual void AddStyleSheet(const UString& text);
  // The CDATA sections of a style element, then its text.
  virtual void LoadStyleSheet(const TSVGXMLNode* node);
  // The cascade for the document element and all its descendants.
  void ApplyStyles() override;
  // Sender the document; the rule added, or extracted or removed.
  std::function<void(TObject* sender, TSVGStyle* style)> OnAddStyle;
  std::function<void(TObject* sender, TSVGStyle* style)> OnRemoveStyle;

  // Non-strict: the document element is named "svg"; strict: the whole text loads. Never raises.
  static bool IsValidSVG(const UString& text, bool strictVerification);
  static bool IsValidSVG(TStream& stream, bool strictVerification);

  // ---- writing
  void SaveToXML(xmldom::TXMLDocument& xml);
  bool SaveToXML(TSVGXMLNode* node) override { return TSVGCustomViewBox::SaveToXML(node); }
  void WriteAttributes(TSVGXMLNode* node) override;
  // Indented XML at the stream's position; path-data lines are split at a width above 32.
  virtual void SaveToStream(TStream& stream, int splitPathLines = 0);
  UString SaveToText(int splitPathLines = 0);

  // ---- resource lists: the gradients, markers and patterns of the element table (not owned),
  // built on first use and again after the table changed
  virtual void UpdateResourceLists();
  const std::vector<TSVGCustomGradient*>& Gradients();
  const std::vector<TSVGMarker*>& Markers();
  const std::vector<TSVGPattern*>& Patterns();

  // ---- conditional processing
  virtual bool SupportsFeature(const UString& feature) const;
  virtual bool SupportsLanguage(const UString& language) const;

 protected:
  virtual void DoLoading() {
    if (OnLoading) OnLoading(this);
  }
  virtual void DoLoaded() {
    if (OnLoaded) OnLoaded(this);
  }

 private:
  void ComputeUnitFactors();
  void StyleNotify(TSVGStyle* style, TVQCollectionNotification action);
  TSVGStyleTable FStyles{16};
  std::unique_ptr<TSVGPreserveAspectRatio> FDefaultAspectRatio;
  int FStyleSequence = 0;
  int FUseExpansions = 0;
  int FUseDepth = 0;     // use expansions open
  int FBudgetDepth = 0;  // drawings and document queries open
  int FPaintExpansions = 0;
  int FPaintDepth = 0;  // marker placements open
  int FOpacityLayers = 0;
  int FLayerDepth = 0;
  TSVGOptions FOptions = SVGDefaultOptions;
  int FDPI = 96;
  TSVGUnitFactors FUnitFactors{};
  UString FFormatStr = u"0.###";
  std::unique_ptr<TStringList> FPrefLanguages;
  TSVGColorInterpolation FDefaultColorInterpolation = sciSRGB;
  TSVGColorRendering FDefaultColorRendering = clrnAuto;
  TSVGShapeRendering FDefaultShapeRendering = srnGeometricPrecision;
  TSVGTextRendering FDefaultTextRendering = txrnAuto;
  bool FAllItemsModified = true;
  std::vector<TSVGCustomGradient*> FGradients;
  std::vector<TSVGMarker*> FMarkers;
  std::vector<TSVGPattern*> FPatterns;
};

// One expansion counted against the top document's share of a drawing or a query, paired with its
// end: a use's content (EnterUseExpansion) or a marker placement (EnterPaintExpansion). An element
// without a document is always allowed.
template <bool (TSVGDocument::*Enter)(), void (TSVGDocument::*Leave)()>
class TSVGExpansionScope {
 public:
  explicit TSVGExpansionScope(const TSVGElement* element) : FDoc(dynamic_cast<TSVGDocument*>(element->GetOwner())) {
    FAllowed = !FDoc || (FDoc->*Enter)();
  }
  ~TSVGExpansionScope() {
    if (FDoc) (FDoc->*Leave)();
  }
  TSVGExpansionScope(const TSVGExpansionScope&) = delete;
  TSVGExpansionScope& operator=(const TSVGExpansionScope&) = delete;
  bool Allowed() const { return FAllowed; }

 private:
  TSVGDocument* FDoc;
  bool FAllowed = true;
};

// The document whose events an element raises: the top document of the file (nested svg elements
// included), or the element itself when it is a top document. nullptr for an element without a
// document.
TSVGDocument* SVGEventDocument(const TSVGElement* element);

// What a control shows of a document: the document itself for an empty id, else the graphic
// element of the id; nullptr without a document or such an element.
TSVGGraphicElement* SVGRootOf(TSVGDocument* doc, const UString& id);

// The user's preferred UI languages ("de-DE"), from the environment's locale settings.
TStringList* UserUILanguages();
