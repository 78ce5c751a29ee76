// SVG texts as pictures and as image lists of any size, recoloured to the window style: black
// parts take the window-text colour, white parts the window colour, and every icon gets a
// dimmed copy for disabled buttons.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include <QIcon>
#include <QImage>

#include "platform/ustring.h"

// The SVG engine's types stay out of this header: its enumerations share names with the forms'.
class TSVGDocument;
class TSVGImageFile;
class TVQSVGImageList;
struct TSVGImagePixels;
using TVQGPColor = std::uint32_t;

// A system colour (top byte 0xFF, index in the low byte) resolved to opaque ARGB; other values
// above 0x02FFFFFF give opaque black; $00BBGGRR becomes $FFRRGGBB.
TVQGPColor SystemfarbeARGB(std::uint32_t colour);
// The grey of the dimmed copy: 0.32 x luminance + 175, alpha kept.
TVQGPColor GedimmteFarbe(TVQGPColor colour);
// Loads the text into the document and recolours its opaque black and white paints.
void SVGEinfaerben(TSVGDocument* obDocument, const RawBytes& sSVG, TVQGPColor cSchwarz, TVQGPColor cWeiss);
// The pixels as an image.
QImage SVGPixelsToImage(const TSVGImagePixels& pixels);

// The logo and the warning sign: one SVG picture.
class TSVGHelperImage {
 public:
  explicit TSVGHelperImage(const RawBytes& sSVG);
  ~TSVGHelperImage();
  // The picture at that size, proportional and centred.
  QImage Image(int iWidth, int iHeight) const;
  // The picture's own size.
  int Width() const;
  int Height() const;

 private:
  std::unique_ptr<TSVGImageFile> obImage;
};

class TSVGHelperImageList {
 public:
  TSVGHelperImageList();
  ~TSVGHelperImageList();
  // The index of the added icon's normal image; the dimmed image follows at index + 1.
  int SVGAdd(const RawBytes& sSVG);
  // Adds without recolouring (the state discs); result as SVGAdd.
  int SVGAddOhneEinfaerben(const RawBytes& sSVG);
  // The list of that pixel size (each side capped at 256), created on first use.
  TVQSVGImageList* ImageListGet(int iWidth, int iHeight);
  // An icon with the normal image and, for disabled buttons, the dimmed one; made once per
  // image and size (every row of a long list shares it).
  QIcon Icon(int iIndex, int iSize);
  int Count() const;

 private:
  std::vector<std::unique_ptr<TVQSVGImageList>> obImageLists;  // item 0 is the master
  std::map<std::pair<int, int>, QIcon> obIcons;  // by index and size
};
