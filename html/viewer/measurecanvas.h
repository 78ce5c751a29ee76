// A painter for measuring text and hit testing outside a paint (layout passes, mouse and
// selection queries).
#pragma once

#include <QImage>
#include <QPainter>

class TMeasureCanvas {
 public:
  TMeasureCanvas() : FImage(4, 4, QImage::Format_RGB32), FPainter(&FImage) {}
  QPainter* Get() { return &FPainter; }

 private:
  QImage FImage;
  QPainter FPainter;
};
