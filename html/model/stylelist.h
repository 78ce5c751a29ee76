// The style sheet of one document: a sorted list from selector keys to rule bodies, made
// from a built-in default sheet and changed declaration by declaration by the style-sheet
// parser; and the property stack of the open elements.
//
// Keys are lower case. A simple key is element, ".class" parts in ascending order, "#id",
// ":pseudo" (p.a.b#x:hover). "::link", "::visited" and "::hover" hold the link states.
// A descendant key is the subject's simple key, a blank, the number of ancestors and a
// sequence number written together, then the ancestors from the nearest outward, each
// followed by a blank and carrying ">" when it must be the direct parent ("p 113div> ").
#pragma once

#include <functional>

#include "html/model/styleprops.h"
#include "platform/classes.h"
#include "platform/ustring.h"

class TSectionList;

class TStyleList : public TStringList {
 public:
  TStyleList();
  ~TStyleList() override;

  // Inserts as a sorted list does and sets the record's PropTag to the key.
  int AddObject(const UString& S, TObject* AObject) override;
  // Frees every rule body and restarts the sequence numbers.
  void Clear() override;
  // One declaration of a rule.
  virtual void AddModifyProp(const UString& Selector, const UString& Prop, const UString& Value) = 0;

  // A new record with Prop's values, added under Tag.
  TProperties* AddDuplicate(const UString& Tag, TProperties* Prop);
  // The decimal text of SeqNo, which then advances.
  UString GetSeqNo();
  // The colour of the link state rule "::" + Psuedo, when there is one.
  void ModifyLinkColor(const UString& Psuedo, TColor AColor);
  // The default sheet for the viewer's fonts, colours and margins.
  void Initialize(const UString& FontName, const UString& PreFontName, double PointSize, TColor AColor,
                  TColor AHotspot, TColor AVisitedColor, TColor AActiveColor, bool LinkUnderline,
                  TFontCharset ACharSet, int MarginHeight, int MarginWidth);
  // The rule body of entry I.
  TProperties* GetProp(int I) const { return static_cast<TProperties*>(GetObject(I)); }
  // The first rule body under the key, nullptr when there is none.
  TProperties* FindRule(const UString& Key) const;

  int SeqNo = 10;
  TProperties* DefProp = nullptr;  // the "default" rule
};

// The style list of a document root.
class THtmlStyleList : public TStyleList {
 public:
  explicit THtmlStyleList(TSectionList* AMasterList) : MasterList(AMasterList) {}
  void AddModifyProp(const UString& Selector, const UString& Prop, const UString& Value) override;

  TSectionList* MasterList;
  // Called when a rule for ":hover" arrives: the document's links light up under the mouse.
  std::function<void()> OnLinksActive;
};

// The records of the open elements, bottom entry at index 0; the stack frees its records.
class TPropStack : public TObjectList {
 public:
  TPropStack() : TObjectList(true) {}
  TProperties* GetProp(int Index) const { return static_cast<TProperties*>(Get(Index)); }
  TProperties* Last() const { return static_cast<TProperties*>(TObjectList::Last()); }
};
