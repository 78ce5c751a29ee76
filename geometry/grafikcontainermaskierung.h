// Helpers of masking and area formation (TGrafikContainerObjekt::Maskierung and
// FlaechenBilden).
#pragma once

#include <memory>
#include <vector>

#include "geometry/grafikcontainer.h"

// The testers of one mask object: one per outer ring ([pfoInnen]) and per hole
// ([pfoAussen]), with the rings they were built from.
class TFLTestItem : public TObject {
 public:
  TFLTestListe obFLTests;
  std::vector<TGrafikContainerLinieListe*> obLinien;  // not owned

  void Add(std::unique_ptr<TPunktFlaechenTest> obFLTest, TGrafikContainerLinieListe* obLinienListe);
  // One of the rings holds a line equal to obCheck in either direction.
  bool LinieEnthalten(const TGrafikContainerLinie* obCheck) const;
};

// One ring under construction: the area being built and the testers of its outer ring and
// of each hole added to it.
class TLinienVerknuepfenItem : public TObject {
 public:
  TLinienVerknuepfenItem() : obFlaeche(std::make_unique<TGrafikContainerFlaeche>()) {}

  std::unique_ptr<TGrafikContainerFlaeche> obFlaeche;
  std::vector<std::unique_ptr<TPunktFlaechenTest>> obFLTestListe;

  // Inside the outer ring and outside every hole (a point on a ring is not); True
  // without testers.
  bool FLTest(Extended eR, Extended eH) const;
};
