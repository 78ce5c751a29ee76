// TProperties: the computed CSS style of one element while the document is built, and the
// body of one style rule. One variant value per supported property (PropIndices), a flag
// per property saying whether the element or a rule applied to it set it, and the typed
// getters through which layout reads the style.
#pragma once

#include <array>
#include <memory>

#include "html/model/stylefonts.h"
#include "html/model/stylevalues.h"
#include "platform/classes.h"
#include "platform/ustring.h"

class TPropStack;
class TStyleList;

// The CSS names of the properties in PropIndices order.
extern const std::array<const char16_t*, PropIndexCount> CssPropertyNames;
// Index of a (lower-case) CSS property name; -1 when it is not supported.
int PropNameToIndex(const UString& Name);

class TProperties : public TObject {
 public:
  TProperties();
  explicit TProperties(TPropStack* APropStack);
  ~TProperties() override;
  TProperties(const TProperties&) = delete;
  TProperties& operator=(const TProperties&) = delete;

  // The 61 values (not the Originals).
  void Copy(const TProperties& Source);
  // The values, character set and default face of the style list's "default" rule.
  void CopyDefault(const TProperties& Source);
  // Fills a new record from the record of the enclosing element; Tag is the new element's.
  void Inherit(const UString& Tag, const TProperties& Source);
  // Re-inherits every value the element did not set itself after Source changed.
  void Update(const TProperties& Source, TStyleList* Styles, int I);
  // Sets one property from an HTML attribute unless it was set already.
  void Assign(const TPropValue& Item, int Index);
  void AddPropertyByName(const UString& PropName, const UString& PropValue);
  // Stores one declaration's text in the form the property keeps.
  void AssignPropertyValue(int Index, const UString& Value);
  void AssignCharSet(TFontCharset CS);
  void AssignUTF8();
  void SetFontBG();

  // The record's font; the caller owns it. Sets EmSize and ExSize on first use. Measuring
  // needs a running QGuiApplication.
  std::unique_ptr<TMyFont> GetFont();
  // Measures the element's own font once, so that EmSize and ExSize are its own and no
  // longer the ones inherited from the enclosing element.
  void MeasureEmSize();
  void GetFontInfo(TFontInfoArray& AFI) const;
  void GetSingleFontInfo(ThtFontInfo& Font) const;

  TPropDisplay GetDisplay() const;
  bool GetFloat(AlignmentType& Align) const;
  bool GetClear(ClearAttrType& Clr);  // one reader takes the value
  bool GetVertAlign(AlignmentType& Align) const;
  PositionType GetPosition() const;
  VisibilityType GetVisibility() const;
  int GetZIndex() const;
  ListBulletType GetListStyleType() const;
  UString GetListStyleImage() const;
  bool GetBackgroundImage(UString& Image) const;
  void GetBackgroundPos(int AEmSize, int AExSize, PtPositionRec& P) const;
  TColor GetBackgroundColor() const;
  TColor GetOriginalForegroundColor() const;
  BorderStyleType GetBorderStyle() const;
  bool BorderStyleNotBlank() const;
  bool HasBorder() const;
  bool Collapse() const;
  bool ShowEmptyCells() const;
  bool IsOverflowHidden() const;
  void GetPageBreaks(bool& Before, bool& After, bool& Intact) const;
  TextTransformType GetTextTransform() const;
  UString GetFontVariant() const;
  int GetLineHeight(int NewHeight) const;
  int GetTextIndent(bool& PC) const;
  void GetVMarginArray(TVMarginArray& MArray) const;

  TPropStack* PropStack = nullptr;
  std::unique_ptr<TMyFont> TheFont;
  bool InLink = false;
  UString DefFontname;
  UString PropTag;
  UString PropClass;
  UString PropID;
  UString PropPseudo;
  UString PropTitle;
  TProperties* PropStyle = nullptr;  // the style attribute's record: OwnStyle
  std::unique_ptr<TProperties> OwnStyle;
  TColor FontBG = clNone;
  TFontCharset CharSet = 0;
  int CodePage = 0;
  int EmSize = 0;
  int ExSize = 0;
  std::array<TPropValue, PropIndexCount> Props;
  std::array<bool, PropIndexCount> Originals{};
  std::unique_ptr<TFontInfoArray> FIArray;
  int ID = 0;

 private:
  void CopyLinkFonts(const TProperties& Source);
};
