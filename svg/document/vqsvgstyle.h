// The declaration store of the SVG engine: an element's own style (presentation attributes and
// its "style" attribute) and one rule of a style sheet.
#pragma once

#include <vector>

#include "platform/classes.h"
#include "svg/document/vqsvgxmlutils.h"
#include "svg/graphics/vqcollections.h"
#include <memory>
#include <vector>

#include "svg/graphics/vqpersistent.h"
#include "svg/graphics/vqsvgtypes.h"

// The style property of a CSS property name (exact); ipNone for other names.
TSVGStyleProperty SVGStylePropertyOfName(const UString& name);

class TSVGStyle : public TVQPersistent {
 public:
  TSVGStyle();
  // A rule: the selector text and its declarations.
  TSVGStyle(const UString& aName, const UString& aStyles);
  ~TSVGStyle() override = default;
  TSVGStyle(const TSVGStyle&) = delete;
  TSVGStyle& operator=(const TSVGStyle&) = delete;
  UString ClassName() const override { return u"TSVGStyle"; }

  // Name -> value text, keys as written (case-sensitive).
  TVQStringHashTable<UString>& StyleValues() { return FStyleValues; }
  const TVQStringHashTable<UString>& StyleValues() const { return FStyleValues; }
  // The value stored under the CSS name of the property; empty when absent.
  UString GetStyleProp(TSVGStyleProperty index) const;
  void SetStyleProp(TSVGStyleProperty index, const UString& value);

  // Every attribute of the element except the ignored ones, as written. Result: the properties named.
  virtual TSVGStyleProperties AddStyle(const TSVGXMLNode* node);
  // A declarations text "name: value; ..." ("!important" marks the rule). Result: the properties named.
  virtual TSVGStyleProperties AddStyle(const UString& aStyles);
  TSVGStyleProperties LoadFromXML(const TSVGXMLNode* node);
  TSVGStyleProperties SetStyle(const UString& aStyles);
  virtual bool IsIgnoredAttribute(const UString& name) const { return name == u"marker"; }

  // Every pair as name=value, one a line, right-trimmed.
  virtual UString StylesToString() const;
  // Name + " { " + StylesToString + " }".
  UString ToString() const;

  void Assign(const TObject* source) override;
  void AssignTo(TObject* dest) const override;

  const UString& GetName() const { return FName; }
  void SetName(const UString& value);
  bool GetEnabled() const { return FEnabled; }
  void SetEnabled(bool value);
  bool GetImportant() const { return FImportant; }
  // The names whose declarations carried "!important".
  const std::vector<UString>& ImportantNames() const { return FImportantNames; }
  bool IsImportantName(const UString& name) const;
  // A copy holding only the important declarations.
  void CopyImportantTo(TSVGStyle* dest) const;
  // Position of the rule in its sheets (document order); set by the document.
  int Sequence = 0;
  // A selector that stands more than once in the sheets keeps its declaration blocks here as
  // well, each with its own position, so that the cascade can place every block where it
  // stood; the rule's own values are all blocks merged. Empty for a selector written once.
  struct TBlock {
    int Sequence;
    std::shared_ptr<const TSVGStyle> Declarations;
  };
  std::vector<TBlock> Blocks;

  TNotifyEvent OnChange;

 protected:
  virtual void Changed() {
    if (OnChange) OnChange(this);
  }

 private:
  TVQStringHashTable<UString> FStyleValues{64};
  UString FName;
  bool FEnabled = true;
  bool FImportant = false;
  std::vector<UString> FImportantNames;
};
