// The rule table of a document's style sheets: selector text to rule, owning its rules.
#pragma once

#include "svg/document/vqsvgstyle.h"
#include "svg/graphics/vqcollections.h"

class TSVGStyleTable : public TVQStringObjectHashTable<TSVGStyle*> {
  using Base = TVQStringObjectHashTable<TSVGStyle*>;

 public:
  using Base::Base;
  ~TSVGStyleTable() override;
  UString ClassName() const override { return u"TSVGStyleTable"; }
  // Frees every rule.
  void Clear() override;
  // Takes the rule out of the table and frees it (Remove and Extract hand it to the caller).
  void Delete(const UString& selector);
};
