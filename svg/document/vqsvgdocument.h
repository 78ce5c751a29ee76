// The root of an SVG object model: element table, options, DPI and unit factors, default rendering
// settings, loading from SVG text and writing back to XML.
//
// The group and view-box layers that sit between the graphic element and the document are added
// by their own units; until then the document derives from the graphic element directly.
#pragma once

#include <functional>

#include "platform/streams.h"
#include "svg/document/vqsvgcss.h"
#include "svg/document/vqsvggraphic.h"

class TSVGDocument : public TSVGGraphicElement {
 public:
  explicit TSVGDocument(TSVGElement* aOwner = nullptr);
  ~TSVGDocument() override;
  UString ClassName() const override { return u"TSVGDocument"; }
  TSVGElement* NewInstance(TSVGElement* aOwner) const override { return new TSVGDocument(aOwner); }
  TSVGElementType GetSVGType() const override { return etDoc; }
  TSVGElementTypes ChildSVGTypes() const override;

  // ---- element table and options
  TSVGElementTable FAllItems;
  TSVGElementTable* GetAllItems() override { return &FAllItems; }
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
  TNotifyEvent OnLoading;
  TNotifyEvent OnLoaded;

  void DoChange(TSVGElement* sender) override;
  void Clear() override;

  // ---- loading: each replaces the content. Parse errors of the XML layer (xmldom::EXMLDocError)
  // and ESVGException "Empty XML document" / "Not a valid SVG" leave the old content untouched.
  void LoadFromFile(const UString& fileName);
  virtual void LoadFromStream(TStream& stream);
  virtual void LoadFromText(const UString& text);
  void LoadFromXML(const xmldom::TXMLDocument& xml);
  void LoadFromXML(const TSVGXMLNode* node) override;
  int AddChildFromXML(const TSVGXMLNode* node) override;
  // ---- style rules (vqsvgcss.cpp)
  TSVGStyleTable* Styles() { return &FStyles; }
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
  void SaveToXML(TSVGXMLNode* node) override { TSVGGraphicElement::SaveToXML(node); }
  void WriteAttributes(TSVGXMLNode* node) override;
  // Indented XML at the stream's position; path-data lines are split at a width above 32.
  virtual void SaveToStream(TStream& stream, int splitPathLines = 0);
  UString SaveToText(int splitPathLines = 0);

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
  TSVGOptions FOptions = SVGDefaultOptions;
  int FDPI = 96;
  TSVGUnitFactors FUnitFactors{};
  UString FFormatStr = u"0.###";
  std::unique_ptr<TStringList> FPrefLanguages;
  TSVGColorInterpolation FDefaultColorInterpolation = sciSRGB;
  TSVGColorRendering FDefaultColorRendering = clrnAuto;
  TSVGShapeRendering FDefaultShapeRendering = srnGeometricPrecision;
  TSVGTextRendering FDefaultTextRendering = txrnAuto;
};

// The user's preferred UI languages ("de-DE"), from the environment's locale settings.
TStringList* UserUILanguages();
