// Three small facilities of the document model: the collectors of a document's selected text
// (count it, copy it into a caller's buffer, or put it on the clipboard), the client-side
// image map, and the text and canvas helpers that text sections, blocks, images, form
// controls and the viewer share.
//
// Canvases are QPainter; rectangles are QRect read by their edges: QRect(x, y, w, h) runs
// from x to x + w and from y to y + h (the right and bottom edges are outside). Regions in
// device units are QRegion. GUI thread only.
#pragma once

#include <QPainter>
#include <QRect>
#include <QRegion>

#include <cstdint>
#include <memory>
#include <vector>

#include "html/model/htmlbase.h"
#include "html/model/stylevalues.h"
#include "platform/classes.h"
#include "platform/ustring.h"

// ---- Selected text ----------------------------------------------------------------------------

// Counts the characters of the selected text; the object codes #2 (form control), #4 (image
// or panel) and the line-break code #8 do not count.
class SelTextCount : public TObject {
 public:
  virtual void AddText(const char16_t* P, int Size);
  // AddText of the characters, then of CR LF.
  void AddTextCR(const char16_t* P, int Size);
  // The number of characters taken.
  virtual int Terminate();

  char16_t* Buffer = nullptr;  // not owned here
  int BufferLeng = 0;          // capacity in characters
  int Leng = 0;                // characters taken so far
};

// Copies the selected text into a caller's buffer of Size characters; what does not fit
// before the place of the terminating zero is dropped.
class SelTextBuf : public SelTextCount {
 public:
  SelTextBuf(char16_t* ABuffer, int Size);
  void AddText(const char16_t* P, int Size) override;
  // Writes the terminating zero and returns Leng + 1.
  int Terminate() override;
};

// Collects into a buffer of its own and puts the text on the clipboard.
class ClipBuffer : public SelTextBuf {
 public:
  explicit ClipBuffer(int ALeng);
  // Writes the terminating zero, puts the text on the clipboard as Unicode text and returns
  // Leng + 1. Raises when the clipboard cannot be reached (no GUI application).
  int Terminate() override;

 private:
  std::vector<char16_t> FOwnBuffer;
};

// The message raised when the clipboard cannot take the text.
extern const char16_t* const SCannotOpenClipboard;

// ---- Image maps ---------------------------------------------------------------------------------

// The region of one <area>, kept as the object of its line in TMapItem::Areas. A pixel
// belongs to it when its centre lies inside the shape: a rectangle from (x1, y1) to
// (x2 + 1, y2 + 1), a circle of radius r + 1/2 around the centre of pixel (x, y), or a
// polygon filled by the winding rule.
class TAreaRegion : public TObject {
 public:
  enum TShape { arRect, arCircle, arPolygon };
  TAreaRegion(TShape AShape, const std::vector<int>& ACoords);
  bool Contains(int X, int Y) const;

 private:
  TShape FShape;
  std::vector<std::int64_t> FCoords;
};

// One <map>: its areas in the order added, with href, target and title per area.
class TMapItem : public TObject {
 public:
  TMapItem();
  ~TMapItem() override;
  TMapItem(const TMapItem&) = delete;
  TMapItem& operator=(const TMapItem&) = delete;

  // Adds one <area> from its attributes (shape, coords, href, nohref, target, title); a map
  // of 1000 areas takes no more, and an area with too few coordinates is not added.
  void AddArea(const TAttributeList& Attrib);
  // X, Y in image coordinates. The first area containing the point decides: with an href
  // URLTarg gets a new link target and ATitle the title (True); a nohref area gives False.
  bool GetURL(int X, int Y, std::unique_ptr<TUrlTarget>& URLTarg, UString& ATitle) const;

  UString MapName;
  std::unique_ptr<TStringList> Areas;  // href per area, its TAreaRegion as the object (owned)
  std::unique_ptr<TStringList> AreaTargets;
  std::unique_ptr<TStringList> AreaTitles;
};

// The numbers of an area's coords value, at most 301 (blanks and commas separate them).
std::vector<int> ParseAreaCoords(const UString& Value);

// ---- Buffers ------------------------------------------------------------------------------------

// A buffer allocated by size. The memory is freed with the record.
class AllocRec : public TObject {
 public:
  void* Ptr = nullptr;
  int ASize = 0;  // bytes
  std::uintptr_t AHandle = 0;  // unused here: every buffer comes from the heap

 private:
  friend std::unique_ptr<AllocRec> AllocRecCreate(int Size);
  std::unique_ptr<Byte[]> FMemory;
};

// A buffer of Size bytes. A failed allocation ends the current operation silently (EAbort).
std::unique_ptr<AllocRec> AllocRecCreate(int Size);
void AllocRecFree(std::unique_ptr<AllocRec>& A);

// ---- Text ---------------------------------------------------------------------------------------

// Zero-terminated texts. The first occurrence of SubStr in Str; nil when either is nil,
// SubStr is empty or longer than Str, or it does not occur.
const char16_t* WideStrPos(const char16_t* Str, const char16_t* SubStr);
// The first Ch in Str (Ch = 0 finds the terminating zero); nil when absent.
const char16_t* WideStrScan(const char16_t* Str, char16_t Ch);
// The last Ch in Str; nil when absent.
const char16_t* WideStrRScan(const char16_t* Str, char16_t Ch);
// 1-based position of SubStr in S, 0 when absent.
int WidePos(const UString& SubStr, const UString& S);
bool WideStrEqual(const UString& A, const UString& B);
// 1-based position of SubStr in S at or after From (From <= 1 searches all); 0 when absent.
int PosFromIndex(const UString& SubStr, const UString& S, int From);
// Unicode case mapping, one character for one (positions stay where they are).
UString HtUpperCase(const UString& S);
UString HtLowerCase(const UString& S);
// S without the characters below 33 at both ends.
UString WideTrim(const UString& S);
// The file path of Name (a URL or path), trimmed; a path from the root ("\x", not "\\x")
// gets Base in front when Base is given.
UString ExpandDosFileName(const UString& Name, const UString& Base);
// 8-bit text of W: UTF-8 for code page 65001, else the code page's bytes ("?" for what it
// lacks); an unknown code page gives Windows-1252.
RawBytes WideStringToCodePage(int CodePage, const UString& W);
// Byte length of the multi-byte character at P (0 at the terminating zero).
int CharByteLength(int CodePage, const char* P);

// ---- Canvas -------------------------------------------------------------------------------------

// Pixel width of the N characters at P in the canvas's font (its word spacing, which
// justification sets, applies).
int TextWidthOf(QPainter& DC, const char16_t* P, int N);
// How many of the N characters at P fit into MaxExtent pixels, and their width in Width;
// 0 (Width 0) when MaxExtent <= 0 or N is 0.
int FitText(QPainter& DC, const char16_t* P, int N, int MaxExtent, int& Width);
// Text word-wrapped into the rectangle from the top left, clipped to it.
void DrawWrappedText(QPainter& Canvas, int X1, int Y1, int X2, int Y2, const UString& Text);
// The rectangle filled solid in Color; the brush is restored.
void FillRectColor(QPainter& Canvas, int X1, int Y1, int X2, int Y2, TColor Color);
// A form control's printed image: the rectangle less one pixel at the right and bottom,
// filled (button face when Disabled, unless monochrome) and framed (raised or sunken, or
// one black pixel on a monochrome device when PrintMonoBlack). Pen and brush are restored.
void FormControlFrame(QPainter& Canvas, int X1, int Y1, int X2, int Y2, bool Raised, bool PrintMonoBlack,
                      bool Disabled, TColor Color);
// Every edge times its factor, rounded half to even.
QRect ScaleRect(const QRect& R, double FX, double FY);
// ARect in device units: less the window origin, and when Printing scaled by viewport
// extent / window extent per axis.
void CanvasToDeviceRect(QPainter& Canvas, const QRect& ARect, bool Printing, QRect& R);
// Saves the clip region in OldRgn (nil when there is none), makes NewRgn from ARect in
// device units, intersected with the old region, and selects it. The caller selects OldRgn
// again (SelectClipRgn) and drops both.
void ClipToRect(QPainter& Canvas, const QRect& ARect, bool Printing, std::unique_ptr<QRegion>& OldRgn,
                std::unique_ptr<QRegion>& NewRgn);
// The canvas's clip region in device units; nil when it does not clip.
std::unique_ptr<QRegion> GetClipRgn(QPainter& Canvas);
// Selects a clip region given in device units; nil removes clipping.
void SelectClipRgn(QPainter& Canvas, const QRegion* Rgn);
