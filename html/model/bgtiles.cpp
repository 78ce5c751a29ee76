#include "html/model/bgtiles.h"

#include <QPainter>
#include <algorithm>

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

bool BuildBackgroundTiles(int W, int H, const PtPositionRec& PRec, const QImage& Image, const QImage* Mask,
                          QImage& Tiles) {
  const int IW = Image.width(), IH = Image.height();
  // A tile without pixels would never advance: nothing to draw.
  if (W <= 0 || H <= 0 || IW <= 0 || IH <= 0) return false;
  int x0, x1, y0, y1;
  TileSpan(PRec[1], W, IW, x0, x1);
  TileSpan(PRec[2], H, IH, y0, y1);
  QImage result(W, H, QImage::Format_ARGB32_Premultiplied);
  if (result.isNull()) return false;
  result.fill(Qt::transparent);
  const QImage src = MaskedSource(Image, Mask);
  {
    // The covered band filled with the picture as a texture anchored at the first tile, so
    // that small pictures over large areas cost one fill.
    QPainter p(&result);
    const QRect band(QPoint(x0, y0), QPoint(std::max(x1, x0 + IW) - 1, std::max(y1, y0 + IH) - 1));
    p.setBrushOrigin(x0, y0);
    p.fillRect(band, QBrush(src));
  }
  Tiles = std::move(result);
  return true;
}
