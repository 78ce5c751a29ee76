/*
 * Tracks the horizontal limits that floats and block content edges put on each line of a cell, as
 * two lists of bands, one per side. Float records carry no ID and limit every line in their band.
 * Edge records carry the ID of their block and count only while that block is CurrentID, so a
 * nested block's edges never narrow its parent's text. Blocks add edges with
 * SetLeftIndent/SetRightIndent and must free them by the returned index. Update and UpdateBlock
 * add floats, and the query methods read both kinds.
 */
#include "html/model/floatindent.h"

#include <algorithm>
#include <climits>

namespace {

// Records that limit the line at Y for the block CurrentID: floats and its own edges.
bool Applies(const IndentRec& Rec, int Y, const TObject* CurrentID) {
  // YT is inclusive and YB exclusive, so a float whose band ends at 40 no longer narrows a line at
  // Y 40.
  return Rec.YT <= Y && Y < Rec.YB && (!Rec.ID || Rec.ID == CurrentID);
}

// The largest YB of the float records of a list; Default when it has none.
int LowestFloat(const TFreeList& List, int Default) {
  // The flag lets the first float replace Default whatever its value, so Default only comes back
  // for a list without floats.
  int result = Default;
  bool found = false;
  for (int i = 0; i < List.Count(); ++i) {
    const auto* rec = static_cast<const IndentRec*>(List.Get(i));
    if (rec->ID) continue;
    result = found ? std::max(result, rec->YB) : rec->YB;
    found = true;
  }
  return result;
}

}  // namespace

// The result is List.Add's return value, which SetLeftIndent and SetRightIndent hand back as the
// index for FreeLeftIndentRec and FreeRightIndentRec.
int TIndentManager::AddRec(TFreeList& List, int X, int YT, int YB, TObject* ID, bool Float) {
  auto* rec = new IndentRec();
  rec->X = X;
  rec->YT = YT;
  rec->YB = YB;
  rec->ID = ID;
  rec->Float = Float;
  return List.Add(rec);
}

void TIndentManager::Clear() {
  L.Clear();
  R.Clear();
  CurrentID = nullptr;
}

void TIndentManager::Reset(int Lf, int Rt) {
  LfEdge = Lf;
  RtEdge = Rt;
  CurrentID = nullptr;
}

int TIndentManager::LeftIndent(int Y) const {
  bool found = false;
  int x = 0;
  for (int i = 0; i < L.Count(); ++i) {
    const IndentRec* rec = LeftRec(i);
    if (!Applies(*rec, Y, CurrentID)) continue;
    x = found ? std::max(x, rec->X) : rec->X;
    found = true;
  }
  return found ? x + LfEdge : LfEdge;
}

int TIndentManager::RightSide(int Y) const {
  bool found = false;
  int x = 0;
  for (int i = 0; i < R.Count(); ++i) {
    const IndentRec* rec = RightRec(i);
    if (!Applies(*rec, Y, CurrentID)) continue;
    x = found ? std::min(x, rec->X) : rec->X;
    found = true;
  }
  // LfEdge is added, not RtEdge, because right records are also measured from the left edge.
  return found ? x + LfEdge : RtEdge;
}

// The bottom of 9999999 keeps the edge in force down the whole cell until it is freed by index.
int TIndentManager::SetLeftIndent(int XLeft, int Y) { return AddRec(L, XLeft, Y, 9999999, CurrentID, false); }

int TIndentManager::SetRightIndent(int XRight, int Y) { return AddRec(R, XRight, Y, 9999999, CurrentID, false); }

void TIndentManager::FreeLeftIndentRec(int I) { L.Delete(I); }

void TIndentManager::FreeRightIndentRec(int I) { R.Delete(I); }

void TIndentManager::Update(int Y, TFloatingObj* Img) {
  if (!Img) return;
  const int w = Img->ImageWidth + Img->HSpaceL + Img->HSpaceR;
  const int bottom = Y + Img->ImageHeight + Img->VSpaceT + Img->VSpaceB;
  if (Img->HorzAlign == ALeft) {
    const int c = LeftIndent(Y);
    // Example: LfEdge 0, LeftIndent 20, image 100 wide with HSpaceL and HSpaceR of 5 gives an
    // Indent of 25 and a record with X 130 over the image's full height plus its vertical spacing.
    Img->Indent = c - LfEdge + Img->HSpaceL;
    AddRec(L, c - LfEdge + w, Y, bottom, nullptr, false);
  } else if (Img->HorzAlign == ARight) {
    // Measured from LfEdge like every record (RightSide answers with LfEdge added).
    const int x = RightSide(Y) - LfEdge - w;
    AddRec(R, x, Y, bottom, nullptr, false);
    Img->Indent = x + Img->HSpaceL;
  }
}

void TIndentManager::UpdateBlock(int Y, int IW, int IH, AlignmentType Justify) {
  // Unlike Update, these records are marked Float; for ALeft the caller's X is turned into the
  // LfEdge-relative form.
  if (Justify == ALeft)
    AddRec(L, IW - LfEdge, Y, Y + IH, nullptr, true);
  else if (Justify == ARight)
    AddRec(R, RightSide(Y) - LfEdge - IW, Y, Y + IH, nullptr, true);
}

int TIndentManager::ImageBottom() const { return std::max(LowestFloat(L, 0), LowestFloat(R, 0)); }

void TIndentManager::GetClearY(int& CL, int& CR) const {
  // Defaulting to -1 makes a side without floats answer 0 after the + 1.
  CL = LowestFloat(L, -1) + 1;
  CR = LowestFloat(R, -1) + 1;
}

int TIndentManager::GetNextWiderY(int Y) const {
  int result = INT_MAX;
  for (const TFreeList* list : {&L, &R})
    for (int i = 0; i < list->Count(); ++i) {
      const auto* rec = static_cast<const IndentRec*>(list->Get(i));
      // Only float records count here; block edges end at 9999999 and would never widen a line.
      if (!rec->ID && rec->YB > Y) result = std::min(result, rec->YB);
    }
  return result == INT_MAX ? Y : result;
}

int TIndentManager::GetNextLeftXY(int& Y, int X, int ThisWidth, int MaxWidth, int MinIndex) {
  if (X < 0) {
    X -= AutoValue;
    MaxWidth += 2 * AutoValue;
  }
  int p;
  // Once the left list holds more than MinIndex records, the newest one decides: Y moves down to
  // its top and its X is the start.
  if (L.Count() <= MinIndex) {
    p = LeftIndent(Y);
  } else {
    const IndentRec* last = LeftRec(L.Count() - 1);
    Y = std::max(Y, last->YT);
    p = last->X;
  }
  p = std::max(p, X);
  // Example: X 0, MaxWidth 500, p 200, ThisWidth 350 gives 550 > 500, so Y drops below the left
  // floats and X 0 is returned.
  if (p + ThisWidth <= X + MaxWidth) return p;
  int cl = 0, cr = 0;
  GetClearY(cl, cr);
  Y = cl;
  return X;
}
