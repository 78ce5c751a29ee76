// Where a line may start and end at a given height of a cell once floating images, floating
// blocks and the content edges of the blocks being laid out are taken into account. Every
// cell (and every absolutely positioned block) owns one manager; text sections ask it for
// each line, blocks register their edges and their floats in it, painting reads its edges.
//
// Record X values are measured from LfEdge. Layout runs with LfEdge 0 (Reset(0, Width)), so
// records are cell-relative; painting resets the edges to the cell's screen position so
// that the same records give screen coordinates.
#pragma once

#include "html/model/htmlbase.h"
#include "html/model/stylevalues.h"
#include "platform/classes.h"

// One horizontal limit over the band YT (inclusive) to YB (exclusive).
class IndentRec : public TObject {
 public:
  int X = 0;  // relative to LfEdge
  int YT = 0;
  int YB = 0;
  TObject* ID = nullptr;  // nil for a float; else the block whose content edge this is
  bool Float = false;     // a floating block's record
};

class TIndentManager : public TObject {
 public:
  TIndentManager() = default;
  TIndentManager(const TIndentManager&) = delete;
  TIndentManager& operator=(const TIndentManager&) = delete;

  // Empties both lists; CurrentID := nil.
  void Clear();
  // New edges; CurrentID := nil; the records stay.
  void Reset(int Lf, int Rt);

  // The largest X (plus LfEdge) of the left records covering Y that are floats or belong to
  // CurrentID; LfEdge when there is none.
  int LeftIndent(int Y) const;
  // The smallest X (plus LfEdge) of such right records; RtEdge when there is none.
  int RightSide(int Y) const;
  // A content edge of CurrentID from Y down; the result is the index to free it by.
  int SetLeftIndent(int XLeft, int Y);
  int SetRightIndent(int XRight, int Y);
  void FreeLeftIndentRec(int I);
  void FreeRightIndentRec(int I);

  // Registers a floating image or panel at Y and sets its Indent; nil and objects that do
  // not float are ignored.
  void Update(int Y, TFloatingObj* Img);
  // Registers a floating block over Y .. Y + IH. ALeft: IW is the X of its right edge;
  // ARight: IW is its width; anything else registers nothing.
  void UpdateBlock(int Y, int IW, int IH, AlignmentType Justify);

  // The lowest float bottom of both sides; 0 without floats.
  int ImageBottom() const;
  // Below the left floats (CL) and the right floats (CR): bottom + 1, 0 for a side without.
  void GetClearY(int& CL, int& CR) const;
  // The next float bottom below Y (where a line may get wider); Y when none ends below it.
  int GetNextWiderY(int Y) const;
  // The X for a left-floating block ThisWidth wide in the column X .. X + MaxWidth, moving Y
  // down below the left floats when it does not fit beside them. A negative X carries the
  // auto offset (AutoValue), which is taken off X and twice off MaxWidth.
  int GetNextLeftXY(int& Y, int X, int ThisWidth, int MaxWidth, int MinIndex);

  IndentRec* LeftRec(int I) const { return static_cast<IndentRec*>(L.Get(I)); }
  IndentRec* RightRec(int I) const { return static_cast<IndentRec*>(R.Get(I)); }

  int Width = 0;      // available width of the cell
  int ClipWidth = 0;  // width preformatted text is clipped to when painting
  TFreeList L;        // limits of the left side
  TFreeList R;        // limits of the right side
  TObject* CurrentID = nullptr;  // the block being laid out now
  int LfEdge = 0;
  int RtEdge = 0;

 private:
  int AddRec(TFreeList& List, int X, int YT, int YB, TObject* ID, bool Float);
};
