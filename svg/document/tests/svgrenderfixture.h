// A document read from the body of an <svg> and drawn into a 100 x 100 bitmap, for the tests
// that look at pixels.
#pragma once

#include <gtest/gtest.h>

#include "svg/document/vqsvgdocument.h"

class SVGRenderFixture : public ::testing::Test {
 protected:
  void Load(const UString& body) {
    doc.LoadFromText(u"<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink'>" + body +
                     u"</svg>");
  }
  // The element of that id as T, or nullptr.
  template <class T>
  T* Find(const UString& id) {
    TSVGElement* e = nullptr;
    doc.GetAllItems()->TryGetValue(id, e);
    return dynamic_cast<T*>(e);
  }
  void Render(const UString& body) {
    Load(body);
    bitmap.SetSize(100, 100);
    TVQGPCanvas canvas(&bitmap);
    canvas.Clear(0);
    doc.Draw(IdentityMatrix, &canvas, TRectF{0, 0, 100, 100});
  }
  TSVGDocument doc;
  TVQGPBitmap bitmap;
};
