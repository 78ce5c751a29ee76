// The SVG image list: a collection of SVG documents drawn into bitmaps of the list's size, and
// lists of other sizes that draw the documents of a master list; and the SVG picture, one
// document drawn into any rectangle.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "svg/document/vqsvgdocument.h"

class TVQSVGImageList;

// One icon: a document of its own, fitted into the list's bitmaps keeping its proportions.
class TSVGCollectionItem {
 public:
  explicit TSVGCollectionItem(TVQSVGImageList* list);
  ~TSVGCollectionItem();
  TSVGCollectionItem(const TSVGCollectionItem&) = delete;
  TSVGCollectionItem& operator=(const TSVGCollectionItem&) = delete;

  TSVGDocument* SVG() const { return FSVG.get(); }
  const UString& GetDisplayName() const { return FDisplayName; }
  void SetDisplayName(const UString& value) { FDisplayName = value; }
  bool GetProportional() const { return FProportional; }
  // True: documents keep their proportions (centred); False: documents without view box stretch.
  void SetProportional(bool value);

 private:
  void SVGChanged();
  TVQSVGImageList* FList;
  std::unique_ptr<TSVGDocument> FSVG;
  UString FDisplayName;
  bool FProportional = true;
};

// ARGB pixels of one rendered image, row by row, alpha not premultiplied.
struct TSVGImagePixels {
  int Width = 0, Height = 0;
  std::vector<std::uint32_t> Pixels;
};

class TVQSVGImageList {
 public:
  TVQSVGImageList();
  ~TVQSVGImageList();
  TVQSVGImageList(const TVQSVGImageList&) = delete;
  TVQSVGImageList& operator=(const TVQSVGImageList&) = delete;

  int GetWidth() const { return FWidth; }
  int GetHeight() const { return FHeight; }
  // Sides below 1 become 1; a new size drops the rendered images.
  void SetWidth(int value);
  void SetHeight(int value);
  void SetSize(int width, int height);
  // The list whose documents this list draws; nil: its own items.
  TVQSVGImageList* GetMasterImageList() const { return FMaster; }
  void SetMasterImageList(TVQSVGImageList* value);

  // The items drawn: the master's when a master is set.
  int Count() const;
  TSVGCollectionItem* Item(int index) const;
  // A new item of this list's own collection.
  TSVGCollectionItem* Add();
  void Delete(int index);
  void Clear();

  // The image of that index at the list's size, rendered on first use; empty for a bad index.
  const TSVGImagePixels& Image(int index);
  // Draws the item's document into the bitmap (cleared first).
  void DrawItem(int index, TVQGPBitmap* bitmap);

  // Called by the items when a document changed: the rendered images of this list and of the
  // lists that draw it are dropped.
  void ItemChanged(TSVGCollectionItem* item);

 private:
  void DropImages();
  int FWidth = 16, FHeight = 16;
  TVQSVGImageList* FMaster = nullptr;
  std::vector<TVQSVGImageList*> FDependents;
  std::vector<std::unique_ptr<TSVGCollectionItem>> FItems;
  std::vector<TSVGImagePixels> FImages;
  std::vector<bool> FRendered;
};

// The SVG picture: one document, drawn proportionally into any rectangle.
class TSVGImageFile {
 public:
  TSVGImageFile();
  virtual ~TSVGImageFile() = default;
  TSVGDocument* SVG() const { return FSVG.get(); }
  void LoadFromText(const UString& text) { FSVG->LoadFromText(text); }
  void LoadFromStream(TStream& stream) { FSVG->LoadFromStream(stream); }
  bool Empty() const { return FSVG->ItemCount() == 0; }
  // The document's own width and height (its view box when it has no size).
  int GetWidth() const;
  int GetHeight() const;
  // Renders the picture into a bitmap of that size, proportional and centred.
  TSVGImagePixels Render(int width, int height) const;

 private:
  std::unique_ptr<TSVGDocument> FSVG;
};
