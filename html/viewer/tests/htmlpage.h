// A parsed page for the reader's tests: parse, lay out, paint into an image, and a compact
// text dump of the model tree.
#pragma once

#include <QImage>
#include <QPainter>
#include <QString>
#include <string>

#include "html/model/colorreduce.h"
#include "html/model/tests/guiapp.h"
#include "html/viewer/htmlparser.h"
#include "platform/rtl.h"

class TTestPage {
 public:
  explicit TTestPage(const UString& Html, int Width = 800) : FWidth(Width) {
    ScreenColorsInit(32);
    Root.SetFonts(u"Arial", u"Courier New", 12, clBlack, 0x0000FF, 0x800080, 0x00FF00, 0xFFFFFF, true, true, 1, 8, 8);
    ParseHtmlDocument(Html, &Root, TIncludeType(), TSoundType(), TMetaType(), TLinkType());
  }

  // Lays the page out; the height.
  int Layout() {
    QImage img(FWidth, 10, QImage::Format_RGB32);
    QPainter p(&img);
    int scrollWidth = 0, curs = 0;
    Height = Root.DoLogic(&p, 0, FWidth, 600, 0, scrollWidth, curs);
    return Height;
  }

  QImage Paint(int H = 600) {
    QImage img(FWidth, H, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    Root.Draw(&p, QRect(0, 0, FWidth, H), FWidth, 0, 0, 0, 0);
    return img;
  }

  // The model tree: blocks as "tag.class{...}", text sections as their text in quotes with
  // #8 shown as "|" and the appended space dropped.
  UString Dump() const { return DumpCell(Root); }

  static UString DumpCell(const TCellBasic& C) {
    UString s;
    for (int i = 0; i < C.Count(); ++i) {
      if (!s.empty()) s += u' ';
      s += DumpElement(C.Items(i));
    }
    return s;
  }

  static UString DumpElement(TSectionBase* E) {
    if (auto* b = dynamic_cast<TBlock*>(E)) {
      UString tag = b->TagClass;
      if (!tag.empty() && tag.back() == u'.') tag.pop_back();
      return tag + u"{" + DumpCell(*b->MyCell) + u"}";
    }
    if (auto* s = dynamic_cast<TSection*>(E)) {
      UString t = s->BuffS;
      if (!t.empty() && t.back() == u' ') t.pop_back();
      for (char16_t& c : t)
        if (c == 8) c = u'|';
      return (dynamic_cast<TPreFormated*>(E) ? u"pre\"" : u"\"") + t + u"\"";
    }
    return u"?";
  }

  TSectionList Root{nullptr, nullptr};
  int Height = 0;

 private:
  int FWidth;
};

inline std::string Utf8(const UString& S) {
  return QString::fromUtf16(S.data(), static_cast<qsizetype>(S.size())).toStdString();
}

// Non-white pixels in the image.
inline int InkPixels(const QImage& Img) {
  int n = 0;
  for (int y = 0; y < Img.height(); ++y)
    for (int x = 0; x < Img.width(); ++x)
      if ((Img.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) ++n;
  return n;
}

// The first text section with text, found depth-first in the cell and its blocks; nullptr if none.
inline TSection* FirstTextSection(const TCellBasic& C) {
  for (int i = 0; i < C.Count(); ++i) {
    TSectionBase* e = C.Items(i);
    if (auto* s = dynamic_cast<TSection*>(e); s && s->Len > 0) return s;
    if (auto* b = dynamic_cast<TBlock*>(e))
      if (TSection* s = FirstTextSection(*b->MyCell)) return s;
  }
  return nullptr;
}
