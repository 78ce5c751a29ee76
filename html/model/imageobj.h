// Pictures in running text: the image object of an <img> (and of backgrounds and list
// bullets), with its attributes, its picture from the image cache, the placeholder and
// alternate-text box of a delayed or broken picture, its size before and after the picture
// is known, its painting, hover frames and hit tests; the document's list of images whose
// drawing waits for the end of a paint; and the bevel helpers that blocks, tables and the
// alternate-text box share.
//
// Canvases are QPainter; rectangles are QRect read by their edges. GUI thread only.
#pragma once

#include <QPainter>
#include <QRect>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "html/model/borders.h"
#include "html/model/htmlbase.h"
#include "html/model/imagecache.h"
#include "html/model/stylevalues.h"
#include "platform/classes.h"
#include "platform/ustring.h"

class TCellBasic;
class TFontObj;
class TImageFormControlObj;
class TImageObjList;
class TMapItem;
class TSectionList;

enum HoverType { hvOff, hvOverUp, hvOverDown };

// Told, in a printing copy, where a link was drawn: the viewer, the page, the link's URL and
// target, and the rectangle.
using TLinkDrawnEvent = std::function<void(TObject* Sender, int Page, const UString& Url, const UString& Target,
                                           const QRect& ARect)>;

class TImageObj : public TFloatingObj {
 public:
  // An <img> at character Position of its section, from the tag's attributes (L may be nil).
  TImageObj(TSectionBaseList* MasterList, int Position, TAttributeList* L);
  // A background or list-bullet picture.
  static std::unique_ptr<TImageObj> SimpleCreate(TSectionBaseList* MasterList, const UString& AnURL);
  // The object of a printing copy: shares T's picture and mask and never releases them.
  static std::unique_ptr<TImageObj> CreateCopy(TSectionBaseList* AMasterList, const TImageObj& T);
  ~TImageObj() override;
  TImageObj(const TImageObj&) = delete;
  TImageObj& operator=(const TImageObj&) = delete;

  // Obtains the picture on the first call and sizes the object. FO: the font run at the
  // image (nil for backgrounds and bullets).
  void DrawLogic(TSectionList* SectionList, QPainter* Canvas, TFontObjBase* FO, int AvailableWidth,
                 int AvailableHeight) override;
  // Paints at X on the line whose top is TopY and baseline YBaseline (document
  // coordinates); sets DrawXX and DrawYY (document coordinates).
  void Draw(QPainter* Canvas, int X, int TopY, int YBaseline, TFontObj* FO);
  // One picture at XX, Y (screen coordinates) in ObjWidth x ObjHeight.
  void DoDraw(QPainter* Canvas, int XX, int Y, TObject* ddImage, TBitmap* ddMask);
  // The picture as a plain bitmap for tiling: nil for the broken picture and for a
  // TGpImage; a GIF's first frame; otherwise a copy made once.
  QImage* GetBitmap();
  QImage* Bitmap() { return GetBitmap(); }
  HoverType Hover() const { return FHover; }
  void SetHover(HoverType Value);
  // The point (document coordinates) lies on the picture inside the border; IX, IY are
  // relative to the picture's top left.
  bool PtInPicture(int X, int Y, int& IX, int& IY) const;

  std::unique_ptr<QImage> FBitmap;
  HoverType FHover = hvOff;
  bool FHoverImage = false;  // ACTIVE: an animated GIF used for hover effects
  int AltHeight = 0, AltWidth = 0;
  PositionType Positioning = posStatic;
  int ObjHeight = 0, ObjWidth = 0;
  UString Source;
  TObject* Image = nullptr;      // what is drawn (not owned)
  TObject* OrigImage = nullptr;  // the picture from the cache, or the private GIF copy
  TBitmap* Mask = nullptr;       // not owned
  TSectionList* ParentSectionList = nullptr;
  Transparency Transparent = NotTransp;
  bool IsMap = false;
  bool UseMap = false;
  UString MapName;
  TImageFormControlObj* MyFormControl = nullptr;
  TCellBasic* MyCell = nullptr;
  bool Missing = false;

 private:
  TImageObj() = default;
  // Gets the picture, or a placeholder for it.
  void ObtainPicture(TSectionList& Root);
  void ComputeSize(int AvailableWidth, int AvailableHeight, int W, int H, bool Placeholder);
  void SizeAltBox(QPainter* Canvas, bool Placeholder);
  // The top of the box for the alignment: line top, middle position or above the baseline.
  int BoxTop(int TopY, int YBaseline, int Middle, int Height) const;
  void DrawFocusOrLink(QPainter& Canvas, const QRect& R, TFontObj* FO);

  std::unique_ptr<TGIFImage> FGifCopy;  // private copy of a cached animated GIF
};

// Every image and panel of Source copied into Dest for the printing copy AMasterList.
void CopyFloatingObjects(TSectionBaseList* AMasterList, const TImageObjList& Source, TImageObjList& Dest);
// The first image of the list whose picture holds the point (document coordinates); panels
// are skipped. AMap: the image is a server-side map; UMap: a client-side map of the
// document holds MapItem.
bool PtInImage(const TImageObjList& List, int X, int Y, int& IX, int& IY, int& Posn, bool& AMap, bool& UMap,
               TMapItem*& MapItem, TImageObj*& ImageObj);
bool PtInObject(const TImageObjList& List, int X, int Y, TObject*& Obj, int& IX, int& IY);

// ---- Deferred drawing --------------------------------------------------------------------

class TImageRec : public TObject {
 public:
  TImageObj* AObj = nullptr;
  QPainter* ACanvas = nullptr;
  int AX = 0, AY = 0, AYBaseline = 0;
  TFontObj* AFO = nullptr;
};

// Floating images of a paint, drawn after the element tree so that they lie over the text.
class TDrawList : public TFreeList {
 public:
  void AddImage(TImageObj* Obj, QPainter* Canvas, int X, int TopY, int YBaseline, TFontObj* FO);
  void DrawImages();
};

// ---- Bevels ------------------------------------------------------------------------------

// Colours of the sides left, top, right, bottom.
using TSideColors = TBorderColors;
// Four border styles, left in the low byte, then top, right, bottom.
using TPackedBorderStyles = std::uint32_t;

void PickBevelColors(TSectionList* Document, QPainter* Canvas, TColor& Light, TColor& Dark);
TPackedBorderStyles PackBorderStyles(BorderStyleType Left, BorderStyleType Top, BorderStyleType Right,
                                     BorderStyleType Bottom);
TSideColors MakeSideColors(TColor Left, TColor Top, TColor Right, TColor Bottom);
TSideColors BevelSideColors(TColor Light, TColor Dark, bool Raised);
TSideColors DocumentBevelColors(TSectionList* Document, QPainter* Canvas, bool Raised);
void DrawFrameBorder(QPainter& Canvas, const QRect& Outer, const QRect& Inner, TPackedBorderStyles Styles,
                     const TSideColors& Colors);
// A frame Width pixels wide inside the rectangle.
void DrawBevelFrame(TSectionList* Document, QPainter& Canvas, int Left, int Top, int Right, int Bottom, int Width,
                    bool Raised);
