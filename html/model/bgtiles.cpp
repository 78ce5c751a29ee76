#include "html/model/bgtiles.h"

#include <QPainter>
#include <algorithm>

#include "html/model/imagecache.h"
#include "html/model/sectionlist.h"

namespace {

// The first tile's offset along one axis, kept within [-ImageSize, Size].
int TileOffset(const PositionRec& P, int Size, int ImageSize) {
  int offset = 0;
  switch (P.PosType) {
    case pTop:
    case pLeft: offset = 0; break;
    case pCenter: offset = Size / 2 - ImageSize / 2; break;
    case pBottom:
    case pRight: offset = Size - ImageSize; break;
    case PPercent: offset = static_cast<int>(static_cast<long long>(Size - ImageSize) * P.Value / 100); break;
    case pDim: offset = P.Value; break;
  }
  return std::clamp(offset, -ImageSize, Size);
}

// Start and end of the tiles along one axis: a repeating axis covers the whole area, any
// other axis holds one tile at its offset.
void TileSpan(const PositionRec& P, int Size, int ImageSize, int& Start, int& End) {
  Start = TileOffset(P, Size, ImageSize);
  if (P.RepeatD) {
    if (Start > 0) Start -= ((Start + ImageSize - 1) / ImageSize) * ImageSize;
    End = Size;
  } else {
    End = Start + 1;
  }
}

// The picture with the mask's white pixels made transparent.
QImage MaskedSource(const QImage& Image, const QImage* Mask) {
  QImage src = Image.convertToFormat(QImage::Format_ARGB32);
  if (!Mask || Mask->size() != Image.size()) return src;
  const QImage mask = Mask->convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < src.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(src.scanLine(y));
    const auto* m = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
    for (int x = 0; x < src.width(); ++x)
      if (qGray(m[x]) >= 128) line[x] = 0;
  }
  return src;
}

}  // namespace

void DrawBackgroundTiles(QPainter& Canvas, const QRect& Area, const PtPositionRec& PRec, const QImage& Source,
                         const QRect& Visible) {
  const int IW = Source.width(), IH = Source.height();
  if (Area.isEmpty() || IW <= 0 || IH <= 0) return;
  int x0, x1, y0, y1;
  TileSpan(PRec[1], Area.width(), IW, x0, x1);
  TileSpan(PRec[2], Area.height(), IH, y0, y1);
  // The covered band filled with the picture as a texture anchored at the first tile, so that
  // small pictures over large areas cost one fill.
  const QRect band = QRect(QPoint(x0, y0), QPoint(std::max(x1, x0 + IW) - 1, std::max(y1, y0 + IH) - 1))
                         .translated(Area.topLeft())
                         .intersected(Area)
                         .intersected(Visible);
  if (band.isEmpty()) return;
  Canvas.save();
  Canvas.setBrushOrigin(Area.left() + x0, Area.top() + y0);
  Canvas.fillRect(band, QBrush(Source));
  Canvas.restore();
}

QImage PrepareBackgroundSource(const QImage& Image, const QImage* Mask) { return MaskedSource(Image, Mask); }

bool BuildBackgroundTiles(int W, int H, const PtPositionRec& PRec, const QImage& Image, const QImage* Mask,
                          QImage& Tiles) {
  // A tile without pixels would never advance: nothing to draw.
  if (W <= 0 || H <= 0 || Image.width() <= 0 || Image.height() <= 0) return false;
  QImage result(W, H, QImage::Format_ARGB32_Premultiplied);
  if (result.isNull()) return false;
  result.fill(Qt::transparent);
  {
    QPainter p(&result);
    DrawBackgroundTiles(p, QRect(0, 0, W, H), PRec, MaskedSource(Image, Mask), QRect(0, 0, W, H));
  }
  Tiles = std::move(result);
  return true;
}

// ---- TBackgroundImage -------------------------------------------------------------------------

void TBackgroundImage::Create(TSectionList* Master, const UString& Url, const PtPositionRec& APRec) {
  if (Url.empty() || !Master) return;
  BGImage = TImageObj::SimpleCreate(Master, Url);
  PRec = APRec;
  TiledImage.reset();
  NeedDoImageStuff = false;
}

void TBackgroundImage::CopyFrom(TSectionList* AMasterList, const TBackgroundImage& T) {
  if (!T.BGImage || !AMasterList || !AMasterList->PrintTableBackground) return;
  BGImage = TImageObj::CreateCopy(AMasterList, *T.BGImage);
  PRec = T.PRec;
  NeedDoImageStuff = true;
}

void TBackgroundImage::Drop() {
  BGImage.reset();
  TiledImage.reset();
  NeedDoImageStuff = false;
}

void TBackgroundImage::Layout(TSectionList* Doc, QPainter* Canvas) {
  if (!BGImage || !Doc || !Doc->ShowImages) return;
  BGImage->DrawLogic(Doc, Canvas, nullptr, 100, 0);
  if (BGImage->Image == BrokenImageBitmap()) {
    Drop();
    return;
  }
  BGImage->ImageKnown = true;
  NeedDoImageStuff = true;
}

void TBackgroundImage::Paint(TSectionList* Doc, QPainter& Canvas, const QRect& Box, const QRect& Visible) {
  if (!BGImage) {
    NeedDoImageStuff = false;
    return;
  }
  if (BGImage->Image == DelayedImageBitmap()) return;
  if (NeedDoImageStuff) {
    NeedDoImageStuff = false;
    const QImage* picture = nullptr;
    const QImage* mask = nullptr;
    if (auto* gp = dynamic_cast<TGpImage*>(BGImage->Image)) {
      picture = &gp->Handle();  // keeps its alpha, needs no mask
    } else if (BGImage->Image != BrokenImageBitmap()) {
      picture = BGImage->GetBitmap();
      mask = BGImage->Mask;
    }
    if (!picture) {
      Drop();
      return;
    }
    // A picture without pixels is kept out: its tiles would never advance.
    if (picture->width() > 0 && picture->height() > 0)
      TiledImage = std::make_unique<QImage>(PrepareBackgroundSource(*picture, mask));
    else
      TiledImage.reset();
  }
  if (TiledImage && Doc && Doc->ShowImages) DrawBackgroundTiles(Canvas, Box, PRec, *TiledImage, Visible);
}
