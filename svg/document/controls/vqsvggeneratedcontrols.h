// The controls a panel generates for the elements of a document: a layout control for every
// container (document, group, use, switch, marker, symbol, pattern), an image control for a
// raster image, a path control for every basic shape and path, and a text control that draws
// its own copy of a text element. Each carries the id of the element it stands for.
#pragma once

#include <memory>

#include <QLabel>

#include "svg/document/vqsvggraphic.h"
#include "svg/graphics/controls/vqshapes.h"

// Implemented by every generated control: the id of the element it stands for. Controls that
// have it are the ones a panel frees before it generates again.
class ISVGIDControl {
 public:
  virtual ~ISVGIDControl() = default;
  virtual const UString& GetSVGID() const = 0;
  virtual void SetSVGID(const UString& value) = 0;
};

// A container element: a transparent control without a picture of its own.
class TVQSVGLayout : public TVQCustomTransparentGraphicControl, public ISVGIDControl {
 public:
  explicit TVQSVGLayout(QWidget* AOwner = nullptr) : TVQCustomTransparentGraphicControl(AOwner) {}
  const UString& GetSVGID() const override { return FSVGID; }
  void SetSVGID(const UString& value) override { FSVGID = value; }

 private:
  UString FSVGID;
};

// A raster image element: the platform's image control showing the element's bitmap.
class TVQSVG_Image : public QLabel, public TObject, public ISVGIDControl {
 public:
  explicit TVQSVG_Image(QWidget* AOwner = nullptr);
  const UString& GetSVGID() const override { return FSVGID; }
  void SetSVGID(const UString& value) override { FSVGID = value; }
  // A copy of the bitmap becomes the picture (stretched over the control); nullptr empties it.
  void SetPicture(TVQGPBitmap* bitmap);

 private:
  UString FSVGID;
};

// A shape or path element: a path shape control holding the outline in panel coordinates.
class TVQSVGPath : public TVQGPPathShape, public ISVGIDControl {
 public:
  explicit TVQSVGPath(QWidget* AOwner = nullptr) : TVQGPPathShape(AOwner) {}
  const UString& GetSVGID() const override { return FSVGID; }
  void SetSVGID(const UString& value) override { FSVGID = value; }

 private:
  UString FSVGID;
};

// A text element: a shape control that draws its own copy of the element (without owner
// document) through the render pipeline.
class TVQSVGText : public TVQGPShape, public ISVGIDControl {
 public:
  explicit TVQSVGText(QWidget* AOwner = nullptr) : TVQGPShape(AOwner) {}
  ~TVQSVGText() override;
  const UString& GetSVGID() const override { return FSVGID; }
  void SetSVGID(const UString& value) override { FSVGID = value; }
  TSVGGraphicElement* GetSVGText() const { return FSVGText.get(); }
  // Takes a copy of the element; nullptr drops the copy.
  void SetSVGText(const TSVGGraphicElement* value);
  // The matrix the copy is drawn with (in control coordinates, before the control's transform).
  const TMatrix& GetTextMatrix() const { return FTextMatrix; }
  void SetTextMatrix(const TMatrix& value);

 protected:
  void PaintShape(TVQGPCanvas* canvas, const TMatrix& matrix, float opacity) override;

 private:
  std::unique_ptr<TSVGGraphicElement> FSVGText;
  TMatrix FTextMatrix = IdentityMatrix;
  UString FSVGID;
};
