/*
 * Turns SVG icons into Qt images and icons coloured to match the application palette.
 * SVGEinfaerben replaces opaque black and white paints of a loaded document with given colours.
 * TSVGHelperImageList adds each SVG to a master list twice, once in the palette's text and base
 * colours and once dimmed by GedimmteFarbe. It hands out dependent lists per size and caches
 * QIcons whose disabled state comes from the second copy. TSVGHelperImage renders one SVG at any
 * size. SystemfarbeARGB resolves colours whose top byte is 0xFF to palette entries.
 */
#include "transfer/svghelper.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include <QApplication>
#include <QPalette>
#include <QPixmap>

#include "platform/rtl.h"
#include "svg/document/vqsvgimagelist.h"

namespace {

// Any index without its own case falls back to the palette's window colour.
QPalette::ColorRole RoleOfSystemColour(std::uint32_t index) {
  switch (index) {
    case 5:  // window
      return QPalette::Base;
    case 8:  // window text
      return QPalette::Text;
    case 15:  // button face
      return QPalette::Button;
    case 18:  // button text
      return QPalette::ButtonText;
    case 13:  // highlight
      return QPalette::Highlight;
    case 14:  // highlight text
      return QPalette::HighlightedText;
    default:
      return QPalette::Window;
  }
}

// Drops the alpha byte. An opaque pure red gives "#FF0000".
UString ColourText(TVQGPColor c) { return u"#" + IntToHex(c & 0xFFFFFF, 6); }

// The recolouring declarations of one element, from its paints before any element changed
// (a recoloured parent must not turn its inheriting children into white parts).
UString RecolourDeclarations(TSVGGraphicElement* e, TVQGPColor cSchwarz, TVQGPColor cWeiss) {
  // Only exactly opaque black and exactly opaque white are replaced. Any other colour, including
  // grey or a semi-transparent black, returns false and is left alone.
  auto target = [&](TVQGPColor c, TVQGPColor& result) {
    if (c == 0xFF000000u) result = cSchwarz;
    else if (c == 0xFFFFFFFFu) result = cWeiss;
    else return false;
    return true;
  };
  UString declarations;
  TVQGPColor c;
  // Paints of kind bkNone are skipped, so a shape without fill gets no fill declaration.
  if (e->Brush()->GetKind() != bkNone && target(e->Brush()->GetColor(), c)) declarations += u"fill:" + ColourText(c) + u";";
  if (e->Pen()->GetKind() != bkNone && target(e->Pen()->GetColor(), c)) declarations += u"stroke:" + ColourText(c) + u";";
  return declarations;
}

}  // namespace

// With top byte 0xFF, the low byte picks a palette role, and the result is that colour, opaque.
// Otherwise the value is read as BGR with top byte 0 to 2.
TVQGPColor SystemfarbeARGB(std::uint32_t colour) {
  std::uint32_t bgr;
  if ((colour >> 24) == 0xFF) {
    const QColor c = QApplication::palette().color(RoleOfSystemColour(colour & 0xFF));
    return 0xFF000000u | (static_cast<std::uint32_t>(c.red()) << 16) | (static_cast<std::uint32_t>(c.green()) << 8) |
           static_cast<std::uint32_t>(c.blue());
  }
  // Values with a top byte from 3 to 0xFE give opaque black.
  if (colour > 0x02FFFFFFu) return 0xFF000000u;
  bgr = colour & 0xFFFFFF;
  // Swaps the blue and red bytes, so BGR 0x0000FF (red) becomes 0xFFFF0000. A top byte of 1 or 2
  // is dropped.
  return 0xFF000000u | ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF);
}

TVQGPColor GedimmteFarbe(TVQGPColor colour) {
  const double r = (colour >> 16) & 0xFF, g = (colour >> 8) & 0xFF, b = colour & 0xFF;
  // Maps luminance into a light grey band. Black gives 175 (0xAF), and white gives 256.6, which
  // the clamp cuts to 255. The alpha byte is kept.
  const double v = std::clamp(0.32 * (0.299 * r + 0.587 * g + 0.114 * b) + 175, 0.0, 255.0);
  const auto grey = static_cast<std::uint32_t>(std::nearbyint(v));  // halves to even
  return (colour & 0xFF000000u) | (grey << 16) | (grey << 8) | grey;
}

void SVGEinfaerben(TSVGDocument* obDocument, const RawBytes& sSVG, TVQGPColor cSchwarz, TVQGPColor cWeiss) {
  obDocument->SetDefaultColorRendering(clrnOptimizeQuality);
  obDocument->SetDefaultShapeRendering(srnGeometricPrecision);
  obDocument->SetDefaultTextRendering(txrnGeometricPrecision);
  try {
    obDocument->LoadFromText(Utf8ToUString(sSVG));
    obDocument->BeginUpdate();
    try {
      // Every element's new style is worked out before any is applied, so each element's paints
      // are read from the unchanged document.
      std::vector<std::pair<TSVGGraphicElement*, UString>> changes;
      std::function<void(TSVGElement*)> walk = [&](TSVGElement* e) {
        if (auto* g = dynamic_cast<TSVGGraphicElement*>(e)) {
          UString declarations = RecolourDeclarations(g, cSchwarz, cWeiss);
          if (!declarations.empty()) changes.emplace_back(g, std::move(declarations));
        }
        for (int i = 0; i < e->ItemCount(); ++i) walk(e->Item(i));
      };
      walk(obDocument);
      for (const auto& [element, declarations] : changes) {
        TSVGStyle own;
        own.AddStyle(declarations);
        element->ApplyStyle(&own);
      }
    } catch (...) {
      // EndUpdate runs before the rethrow so the document leaves update mode. The outer catch then
      // swallows the error.
      obDocument->EndUpdate();
      throw;
    }
    obDocument->EndUpdate();
  } catch (...) {
    // The icon stays as far as it got.
  }
}

QImage SVGPixelsToImage(const TSVGImagePixels& pixels) {
  // Never smaller than 1×1. A zero-size render gives one transparent pixel. The pixels are read
  // row by row, Width per row.
  QImage image(std::max(pixels.Width, 1), std::max(pixels.Height, 1), QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  for (int y = 0; y < pixels.Height; ++y)
    for (int x = 0; x < pixels.Width; ++x)
      image.setPixel(x, y, pixels.Pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(pixels.Width) +
                                         static_cast<std::size_t>(x)]);
  return image;
}

// ---- picture ------------------------------------------------------------------------------------------

TSVGHelperImage::TSVGHelperImage(const RawBytes& sSVG) : obImage(std::make_unique<TSVGImageFile>()) {
  try {
    obImage->LoadFromText(Utf8ToUString(sSVG));
  } catch (...) {
    // An unreadable picture stays empty.
  }
}

TSVGHelperImage::~TSVGHelperImage() = default;

QImage TSVGHelperImage::Image(int iWidth, int iHeight) const {
  return SVGPixelsToImage(obImage->Render(iWidth, iHeight));
}

int TSVGHelperImage::Width() const { return obImage->GetWidth(); }
int TSVGHelperImage::Height() const { return obImage->GetHeight(); }

// ---- image list ---------------------------------------------------------------------------------------

TSVGHelperImageList::TSVGHelperImageList() { obImageLists.push_back(std::make_unique<TVQSVGImageList>()); }

TSVGHelperImageList::~TSVGHelperImageList() {
  // Dependent lists first, the master last.
  while (!obImageLists.empty()) obImageLists.pop_back();
}

// Returns the index of the normal copy. The dimmed copy follows at index + 1, so Count grows by
// two per call. System colour 8 (text) replaces black, and 5 (base) replaces white.
int TSVGHelperImageList::SVGAdd(const RawBytes& sSVG) {
  if (obImageLists.empty()) return -1;
  TVQSVGImageList* master = obImageLists.front().get();
  const TVQGPColor c1 = SystemfarbeARGB(0xFF000008), c2 = SystemfarbeARGB(0xFF000005);
  SVGEinfaerben(master->Add()->SVG(), sSVG, c1, c2);
  SVGEinfaerben(master->Add()->SVG(), sSVG, GedimmteFarbe(c1), GedimmteFarbe(c2));
  // Cleared because a cached icon may have been built without a disabled pixmap while index + 1
  // did not yet exist.
  obIcons.clear();
  return master->Count() - 2;
}

// Two identical copies keep the two-per-icon layout, so Icon's disabled state looks like the
// normal one.
int TSVGHelperImageList::SVGAddOhneEinfaerben(const RawBytes& sSVG) {
  if (obImageLists.empty()) return -1;
  TVQSVGImageList* master = obImageLists.front().get();
  for (int i = 0; i < 2; ++i) {
    try {
      master->Add()->SVG()->LoadFromText(Utf8ToUString(sSVG));
    } catch (...) {
    }
  }
  obIcons.clear();
  return master->Count() - 2;
}

// Sizes are clamped to 1 to 256. A list for a new size is created once, slaved to the master, and
// kept, so later calls reuse it.
TVQSVGImageList* TSVGHelperImageList::ImageListGet(int iWidth, int iHeight) {
  if (obImageLists.empty()) return nullptr;
  iWidth = std::clamp(iWidth, 1, 256);
  iHeight = std::clamp(iHeight, 1, 256);
  for (const auto& list : obImageLists)
    if (list->GetWidth() == iWidth && list->GetHeight() == iHeight) return list.get();
  auto list = std::make_unique<TVQSVGImageList>();
  list->SetSize(iWidth, iHeight);
  list->SetMasterImageList(obImageLists.front().get());
  obImageLists.push_back(std::move(list));
  return obImageLists.back().get();
}

QIcon TSVGHelperImageList::Icon(int iIndex, int iSize) {
  TVQSVGImageList* list = ImageListGet(iSize, iSize);
  if (!list || iIndex < 0 || iIndex >= list->Count()) return QIcon();
  // The cache is keyed by index and clamped width, so the same index at another size builds
  // another icon.
  const auto [it, neu] = obIcons.try_emplace({iIndex, list->GetWidth()});
  if (!neu) return it->second;
  QIcon& icon = it->second;
  icon.addPixmap(QPixmap::fromImage(SVGPixelsToImage(list->Image(iIndex))), QIcon::Normal);
  // The next entry is the disabled image, which is the dimmed copy when iIndex came from SVGAdd.
  if (iIndex + 1 < list->Count())
    icon.addPixmap(QPixmap::fromImage(SVGPixelsToImage(list->Image(iIndex + 1))), QIcon::Disabled);
  return icon;
}

// Counts the master's entries, two for each SVG added.
int TSVGHelperImageList::Count() const { return obImageLists.empty() ? 0 : obImageLists.front()->Count(); }
