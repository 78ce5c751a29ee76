// The text elements of an SVG document: text, tspan, tref and textPath. Their characters are
// laid out into chunks (runs from one absolute start position), every glyph is turned into
// outlines, and each element's shape path holds the outlines of its own characters, so the
// ordinary render pipeline fills, strokes, bounds and hit-tests text like any other shape.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "svg/document/vqsvggraphic.h"
#include "svg/graphics/vqpathdata.h"

class TSVGCustomText;
class TSVGPath;

// One character of a chunk: its position values and the element that owns it.
struct TSVGCharChunk {
  float X = 0;
  bool XIsSpecified = false;
  float Y = 0;
  bool YIsSpecified = false;
  float DX = 0, DY = 0;
  float Rotate = 0;  // degrees
  bool IsClipped = false;  // the character gets no glyph
  TSVGCustomText* Element = nullptr;

  static TSVGCharChunk Create(float aX, float aY, float aDX, float aDY, float aRotate, bool aXIsSpecified,
                              bool aYIsSpecified, bool aIsClipped, TSVGCustomText* aElement) {
    return {aX, aXIsSpecified, aY, aYIsSpecified, aDX, aDY, aRotate, aIsClipped, aElement};
  }
};
using TSVGCharChunks = std::vector<TSVGCharChunk>;

// The characters laid out from one absolute start position, in layout order.
struct TSVGTextChunk {
  UString Text;
  TSVGCharChunks Chars;
  static TSVGTextChunk Create(const UString& aText) { return {aText, {}}; }
};
using TSVGTextChunks = std::vector<TSVGTextChunk>;

// Glyph outlines of one chunk per element that owns characters in it.
using TSVGGlyphPathDictionary = std::map<TSVGCustomText*, std::unique_ptr<TVQGPPath>>;

// The most characters one text lays out; the rest of a longer text is left out.
inline constexpr int SVGMaxTextChars = 65536;
// Font sizes beyond this are laid out and drawn at this size.
inline constexpr float SVGMaxTextFontSize = 100000;

class TSVGCustomText : public TSVGGraphicElement {
 public:
  // The binary object stream reads and writes the fields it streams directly.
  friend struct TSVGStreamAccess;
  explicit TSVGCustomText(TSVGElement* aOwner);
  ~TSVGCustomText() override;
  UString ClassName() const override { return u"TSVGCustomText"; }

  // ---- text
  virtual UString GetText() const { return FText; }
  virtual void SetText(const UString& value);
  // The own text followed by the LineText of every text child.
  UString LineText() const;

  // ---- position lists
  TSVGLengths* X() const { return FXLengths.get(); }
  TSVGLengths* Y() const { return FYLengths.get(); }
  TSVGLengths* DX() const { return FDX.get(); }
  TSVGLengths* DY() const { return FDY.get(); }
  virtual void SetXLengths(const TSVGLengths* value);
  virtual void SetYLengths(const TSVGLengths* value);
  void SetDX(const TSVGLengths* value);
  void SetDY(const TSVGLengths* value);
  const std::vector<float>& Rotate() const { return FRotate; }
  void SetRotate(const std::vector<float>& value);
  UString GetXStr() const;
  UString GetYStr() const;
  UString GetDXStr() const;
  UString GetDYStr() const;
  UString GetRotateStr() const;
  void SetXStr(const UString& value);
  void SetYStr(const UString& value);
  void SetDXStr(const UString& value);
  void SetDYStr(const UString& value);
  void SetRotateStr(const UString& value);

  // The first entry of the x (y) list, else the inherited value.
  float GetX() const override;
  float GetY() const override;
  void SetX(float value) override;
  void SetY(float value) override;

  // ---- character accessors (index into the element's own text)
  virtual float GetCharX(int i) const;
  virtual float GetCharY(int i) const;
  virtual float GetCharDX(int i) const;
  virtual float GetCharDY(int i) const;
  virtual float GetCharRotate(int i) const;
  virtual bool HasCharX(int i) const;
  virtual bool HasCharY(int i) const;
  virtual bool IsCharOffPath(int) const { return false; }

  // ---- layout state
  TPointF GetCurrentTextPosition() const;
  void SetCurrentTextPosition(TPointF p);
  int GetCurrentTextIndex() const { return FCurrentTextIndex; }
  void SetCurrentTextIndex(int n);
  float GetTextWidth() const { return FTextWidth; }
  float GetTextHeight() const { return FTextHeight; }
  // The nearest text ancestor (or this element) that has no text parent.
  TSVGCustomText* RootText();
  TSVGCustomText* TextParent() const;

  // ---- layout
  virtual void LayoutText(TSVGTextChunks& chunks);
  virtual void LayoutChildren(TSVGTextChunks& chunks);
  virtual void BuildTextPaths() {}
  // Empties the shape of this element and of every text descendant.
  void ClearTextShapes();
  // Sets the character index of this element and of every text descendant to 0.
  void ResetTextIndexes();
  virtual void AlignTextPath(TSVGCustomText* anchor, TVQGPPath* path, TPointF chunkOffset, const TRectF& bounds);
  virtual TPointF GetBaselineShiftOffset(TSVGCustomText* element, char16_t ch);
  TPointF GetDecorationOffset(TPointF p);
  TMatrix GetGlyphMatrix(char16_t ch, TPointF centre, float rotate) const;
  virtual TSVGTextAlign GetEffectiveTextAlign() const;
  TSVGWritingMode GetEffectiveWritingMode() const;
  // 0 none, 1 upright, 2 90 degrees, 3 180 degrees, 4 270 degrees.
  int GetGlyphOrientation(char16_t ch) const;
  // The position after a character of size `size`, with `spacing` added unless it is automatic.
  TPointF NextTextPosition(TPointF old, TSizeF size, const TSVGStylePropertyAutoLength* spacing, char16_t ch) const;
  // The spacing a character adds: word spacing for a blank, letter spacing otherwise.
  const TSVGStylePropertyAutoLength* SpacingFor(char16_t ch) const;
  // Size of the text of this element and all text descendants, each with its own font.
  TSizeF MeasureText();

  // ---- element overrides
  void Clear() override;
  void Reset() override;
  void AssignProperties(const TSVGElement* source) override;
  void ReadAttributes(const TSVGXMLNode* node) override;
  void WriteAttributes(TSVGXMLNode* node) override;
  int AddChildFromXML(const TSVGXMLNode* node) override;
  void PaintChanged(TObject* sender) override;
  void DoChange(TSVGElement* sender) override;
  TVQGPPath* GetShape() override;
  // The outlines' bounds once built, else the measured or estimated extent from the position.
  TRectF GetLocalBoundsRect() const override;
  void DrawContent(const TMatrix& aMatrix, TVQGPCanvas* canvas, const TRectF& aRect) override;
  bool DrawShape(const TMatrix& aMatrix, TVQGPCanvas* canvas, const TRectF& aRect) override;

  // ---- drawing without outlines in the shapes (option soUseFillText): laid out on every draw
  bool UseFillText() const { return GetOptions().test(soUseFillText); }
  // Whole strings per element run instead of one call per character.
  virtual bool ShouldDrawTextAllAtOnce() const;
  void DrawInChunks(const TMatrix& aMatrix, TVQGPCanvas* canvas, const TSVGTextChunks& chunks, const TRectF& aRect);
  void DrawTextChunks(const TMatrix& aMatrix, TVQGPCanvas* canvas, const TSVGTextChunks& chunks, const TRectF& aRect);
  void DrawChildChunks(const TMatrix& aMatrix, TVQGPCanvas* canvas, const TSVGTextChunks& chunks, const TRectF& aRect);

 protected:
  void DoParsedNode() override;
  // The part of drawing before the element's own shape: position, index and glyph rebuild.
  void PrepareTextDrawing();
  TSizeF MeasureOwnText();
  float LengthValue(const TSVGLengths* list, int i, bool horizontal) const;
  TSVGLength* CreateHorzLength();
  TSVGLength* CreateVertLength();
  // Replaces the list by the parsed text (empty text empties it) and notifies.
  void ParseList(TSVGLengths* list, const UString& text, bool horizontal);

  float FTextWidth = -1, FTextHeight = -1;
  UString FText;
  TPointF FCurrentTextPosition{0, 0};
  bool FCurrentTextPositionSpecified = false;
  int FCurrentTextIndex = 0;
  std::vector<float> FRotate;
  std::unique_ptr<TSVGLengths> FXLengths, FYLengths, FDX, FDY;
};

class TSVGText : public TSVGCustomText {
 public:
  explicit TSVGText(TSVGElement* aOwner) : TSVGCustomText(aOwner) {}
  UString ClassName() const override { return u"TSVGText"; }
  TSVGElement* NewInstance(TSVGElement* aOwner) const override { return new TSVGText(aOwner); }
  TSVGElementType GetSVGType() const override { return etText; }
  TSVGElementTypes ChildSVGTypes() const override;

  int AddChildFromXML(const TSVGXMLNode* node) override;
  void BuildTextPaths() override;
  void CreateChunkPaths(const TSVGTextChunks& chunks);
  void AlignTextPaths(TSVGGlyphPathDictionary& paths, TPointF chunkOffset);
  TRectF GetLocalBoundsRect() const override;
  TSVGElement* PathHitTest(const TMatrix& aMatrix, TVQGPCanvas* canvas, const TSVGFindOptions& options,
                           TVQGPPath* path, const TRectF& aRect, TPointF pt) override;
};

class TSVGCustomTextContentChild : public TSVGCustomText {
 public:
  using TSVGCustomText::TSVGCustomText;
  UString ClassName() const override { return u"TSVGCustomTextContentChild"; }
  void AlignTextPath(TSVGCustomText* anchor, TVQGPPath* path, TPointF chunkOffset, const TRectF& bounds) override;
  TPointF GetBaselineShiftOffset(TSVGCustomText* element, char16_t ch) override;
  TSVGTextAlign GetEffectiveTextAlign() const override { return GetTextAlign(); }
  TSVGWritingMode GetWritingMode() const override;
};

class TSVGTextSpan : public TSVGCustomTextContentChild {
 public:
  using TSVGCustomTextContentChild::TSVGCustomTextContentChild;
  UString ClassName() const override { return u"TSVGTextSpan"; }
  TSVGElement* NewInstance(TSVGElement* aOwner) const override { return new TSVGTextSpan(aOwner); }
  TSVGElementType GetSVGType() const override { return etTSpan; }
  TSVGElementTypes ChildSVGTypes() const override;
};

class TSVGTextRef : public TSVGCustomTextContentChild {
 public:
  using TSVGCustomTextContentChild::TSVGCustomTextContentChild;
  ~TSVGTextRef() override;
  UString ClassName() const override { return u"TSVGTextRef"; }
  TSVGElement* NewInstance(TSVGElement* aOwner) const override { return new TSVGTextRef(aOwner); }
  TSVGElementType GetSVGType() const override { return etTRef; }
  TSVGElementTypes ChildSVGTypes() const override;

  // The own text of the referenced text element, else the own text.
  UString GetText() const override;
  const UString& GetReference() const { return FReference; }
  void SetReference(const UString& value);
  void Clear() override;
  void AssignProperties(const TSVGElement* source) override;
  void ReadAttributes(const TSVGXMLNode* node) override;
  void WriteAttributes(TSVGXMLNode* node) override;

 private:
  UString FReference;
};

class TSVGTextPath : public TSVGCustomTextContentChild {
 public:
  // The binary object stream reads and writes the fields it streams directly.
  friend struct TSVGStreamAccess;
  explicit TSVGTextPath(TSVGElement* aOwner);
  ~TSVGTextPath() override;
  UString ClassName() const override { return u"TSVGTextPath"; }
  TSVGElement* NewInstance(TSVGElement* aOwner) const override { return new TSVGTextPath(aOwner); }
  TSVGElementType GetSVGType() const override { return etTextPath; }
  TSVGElementTypes ChildSVGTypes() const override;

  TSVGTextPathMethod GetMethod() const { return FMethod; }
  void SetMethod(TSVGTextPathMethod value);
  TSVGTextPathSpacing GetSpacing() const { return FSpacing; }
  void SetSpacing(TSVGTextPathSpacing value);
  // The path the characters follow; copied again from the referenced path when stale.
  TVQPathData* Path();
  void SetPath(const TVQPathData* value);
  const UString& GetReference() const { return FReference; }
  void SetReference(const UString& value);
  TSVGLength* StartOffset() const { return FStartOffset.get(); }
  void SetStartOffset(const TSVGLength* value) { FStartOffset->Assign(value); }
  // Length of the flattened path of the last layout.
  double GetPathLength() const { return FLength; }
  const std::vector<float>& CharDistances() const { return FCharDistances; }

  // The referenced path element, or nil.
  TSVGPath* GetPathElement() const;
  void UpdatePath();
  void LayoutOnPath();
  // Moves character k of the chunk onto the path; returns the grown perpendicular offset.
  float PlaceCharOnPath(float offset, int k, TSVGTextChunk& chunk);

  float GetCharX(int i) const override;
  float GetCharY(int i) const override;
  float GetCharDX(int) const override { return 0; }
  float GetCharDY(int) const override { return 0; }
  float GetCharRotate(int i) const override;
  bool HasCharX(int i) const override;
  bool HasCharY(int i) const override;
  bool IsCharOffPath(int i) const override;
  // The lists are computed by the layout.
  void SetX(float) override {}
  void SetY(float) override {}
  void SetXLengths(const TSVGLengths*) override {}
  void SetYLengths(const TSVGLengths*) override {}

  void LayoutText(TSVGTextChunks& chunks) override;
  void LayoutChildren(TSVGTextChunks& chunks) override;
  TPointF GetBaselineShiftOffset(TSVGCustomText* element, char16_t ch) override;
  void AlignTextPath(TSVGCustomText*, TVQGPPath*, TPointF, const TRectF&) override {}
  bool ShouldDrawTextAllAtOnce() const override { return false; }
  void ReferenceChanged(TSVGElement* sender) override;
  void Clear() override;
  void AssignProperties(const TSVGElement* source) override;
  void ReadAttributes(const TSVGXMLNode* node) override;
  void WriteAttributes(TSVGXMLNode* node) override;

 private:
  // Walks forward to FCharDistance; false when the walk left the polygons. R and Q as described
  // in LayoutOnPath.
  bool WalkTo(TPointF& r, TPointF& q);
  void RestartWalk() { FPolygonIndex = FPointIndex = 0; }
  // Pixel value of the start offset (a percentage refers to the path length).
  float StartOffsetPixels() const;

  UString FReference;
  float FCharDistance = 0;
  TSVGTextPathMethod FMethod = tpmAlign;
  TSVGTextPathSpacing FSpacing = tpsExact;
  double FLength = 0;
  std::unique_ptr<TVQPathData> FPath;
  bool FUpdatePath = true;
  TVQPathData::TDistances FDistances;
  TVQPolygons FPolygons;
  std::unique_ptr<TSVGLength> FStartOffset;
  int FPolygonIndex = 0, FPointIndex = 0;
  std::vector<float> FCharDistances;
};

// Registers text, tspan, textPath and tref in the element-class table.
void RegisterSVGTextClasses();
