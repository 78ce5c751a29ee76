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
  void SetSVG(const TSVGDocument* value) { FSVG->Assign(value); }
  // The own name, else the document's title, else the class name.
  UString GetDisplayName() const;
  void SetDisplayName(const UString& value) { FDisplayName = value; }
  bool GetProportional() const { return FProportional; }
  // True: documents keep their proportions (centred); False: documents without view box stretch.
  void SetProportional(bool value);
  // The SVG text; any change loads it into the document.
  TStringList* Lines() const { return FLines.get(); }
  void SetLines(const TStringList* value) { FLines->Assign(*value); }
  bool GetEmbedSVGAsBinary() const { return FEmbedSVGAsBinary; }
  void SetEmbedSVGAsBinary(bool value) { FEmbedSVGAsBinary = value; }
  int Index() const;

  // ---- streaming: the binary property "SVGX" holds the document's properties while
  // EmbedSVGAsBinary is set; Lines are stored only while it is not.
  bool IsSVGXStored() const { return FEmbedSVGAsBinary; }
  bool IsLinesStored() const { return !FEmbedSVGAsBinary; }
  void WriteSVGX(TStream& stream);
  // Reads with the change event detached, then renders the item once.
  void ReadSVGX(TStream& stream);

  // The display name, both flags, and the lines (which load the document), or, for a source that
  // embeds its document without lines, the document itself.
  void Assign(const TSVGCollectionItem* source);

 private:
  void SVGChanged();
  void LinesChanged();
  TVQSVGImageList* FList;
  std::unique_ptr<TStringList> FLines;
  std::unique_ptr<TSVGDocument> FSVG;
  bool FProportional = true;
  bool FEmbedSVGAsBinary = false;
  UString FDisplayName;
};

// ARGB pixels of one rendered image, row by row, alpha not premultiplied.
struct TSVGImagePixels {
  int Width = 0, Height = 0;
  std::vector<std::uint32_t> Pixels;
};

// Grey level round(Factor / 255 x (0.299 red + 0.587 green + 0.114 blue)), ties to even, in
// red, green and blue of every pixel; alpha stays.
void ToGrayscale(TSVGImagePixels& bitmap, std::uint8_t factor);

// The colours of the embossed look of disabled images without grey factor.
inline constexpr TVQGPColor SVGButtonHighlightColor = 0xFFFFFFFF;
inline constexpr TVQGPColor SVGButtonShadowColor = 0xFFA0A0A0;

class TVQSVGImageList {
 public:
  TVQSVGImageList();
  // Leaves its master; every dependent list loses it as master.
  ~TVQSVGImageList();
  TVQSVGImageList(const TVQSVGImageList&) = delete;
  TVQSVGImageList& operator=(const TVQSVGImageList&) = delete;

  int GetWidth() const { return FWidth; }
  int GetHeight() const { return FHeight; }
  // Sides below 1 become 1; a new size renders every image again.
  void SetWidth(int value);
  void SetHeight(int value);
  void SetSize(int width, int height);
  // Supersampling factor 1 to 8 (values outside are clamped); a change renders again.
  int GetQuality() const { return FQuality; }
  void SetQuality(int value);
  // Background of the rendered images (transparent by default).
  TVQGPColor BkColor = 0;
  // Grey factor of disabled images; 0 draws them embossed instead.
  std::uint8_t GrayscaleFactor = 0;

  // The list whose items this list draws at its own size; nil: its own items. Setting the list
  // itself, or a list that already depends on this one, raises ESVGException "Circular reference
  // detected" and leaves the list without master. A list that gets a master drops its own items.
  TVQSVGImageList* GetMasterImageList() const { return FMaster; }
  void SetMasterImageList(TVQSVGImageList* value);
  int DependentImageListCount() const { return static_cast<int>(FDependents.size()); }
  // Raises "Circular reference detected" when value is a list depending on this one.
  void CheckCircularReference(const TVQSVGImageList* value) const;

  // The items drawn: the master's when a master is set.
  int Count() const;
  TSVGCollectionItem* Item(int index) const;
  // A new item of this list's own collection; a dependent list leaves its master first.
  TSVGCollectionItem* Add();
  void Delete(int index);
  void Clear();
  // Index of the first item whose display name is name (the master's answer with a master); -1.
  int GetIndexByName(const UString& name) const;
  // The display name of the item; empty outside the items.
  UString GetNameByIndex(int index) const;
  // Names are the items' display names; the list keeps no names of its own.
  bool IsImageNameAvailable() const { return false; }

  // The stored images, one per item drawn.
  int ImageCount() const { return static_cast<int>(FImages.size()); }
  // The image of that index; an empty image for a bad index.
  const TSVGImagePixels& Image(int index) const;

  // The item rendered into a new image (width or height 0: the list's), supersampled by Quality:
  // the document is fitted into the whole bitmap (0, 0, width, height) on the background colour.
  TSVGImagePixels GenerateBitmap(TSVGCollectionItem* item, int width = 0, int height = 0) const;
  // Renders every item into target's images at target's size (the master's items with a master).
  void GenerateAllBitmaps(TVQSVGImageList* target);
  // Every image of this list again; dependent lists keep theirs.
  void RegenerateBitmaps();
  // A new item's image here and in every dependent list.
  void AddItemBitmap(TSVGCollectionItem* item);
  // A changed item's image (nil: all) here and in every dependent list.
  void ItemChanged(TSVGCollectionItem* item);

  // Draws the item into (x, y, width, height) of the canvas: as vectors when enabled; disabled in
  // grey by GrayscaleFactor, or embossed when it is 0.
  void DrawItem(int index, TVQGPCanvas* canvas, int x, int y, int width, int height, bool enabled);
  // The same with the caller's grey factor (a dependent list draws its master's item with its own).
  void DrawItem(int index, TVQGPCanvas* canvas, int x, int y, int width, int height, std::uint8_t grayscaleFactor,
                bool enabled);

  // Quality, size and the items of another list; this list leaves its master.
  void Assign(const TVQSVGImageList* source);

 private:
  void RemoveDependentImageList(TVQSVGImageList* list);
  TSVGImagePixels RenderDisabled(TSVGCollectionItem* item, int width, int height, std::uint8_t grayscaleFactor) const;
  int FWidth = 16, FHeight = 16;
  int FQuality = 1;
  bool FDestroying = false;
  TVQSVGImageList* FMaster = nullptr;
  std::vector<TVQSVGImageList*> FDependents;
  std::vector<std::unique_ptr<TSVGCollectionItem>> FItems;
  std::vector<TSVGImagePixels> FImages;
};

// The document of a picture, shared by the copies of a picture.
struct TSVGSharedImage {
  std::unique_ptr<TSVGDocument> FSVG;
  float FWidth = 0, FHeight = 0;          // the natural size once a document is loaded
  float FTempWidth = 0, FTempHeight = 0;  // the size set while none is loaded
};

// The SVG picture: one document, drawn into any rectangle.
class TSVGImageFile {
 public:
  TSVGImageFile() = default;
  virtual ~TSVGImageFile() = default;
  // Nil while no document is loaded.
  TSVGDocument* SVG() const { return FImage ? FImage->FSVG.get() : nullptr; }
  // A new document from the stream's text; a text holding "TSVGImageFile" (a form's picture
  // data) is read from behind that name. The natural size is the document's width and height, or
  // its view-box side where the width or height is given as 0. Errors of the document's loader
  // propagate after the old picture was already given up.
  virtual void LoadFromStream(TStream& stream);
  void LoadFromText(const UString& text);
  // The document as SVG text, long path lines split at 256; nothing without a document.
  void SaveToStream(TStream& stream);
  bool Empty() const { return !FImage; }
  // The natural size rounded (ties to even); before loading, the size set.
  int GetWidth();
  int GetHeight();
  void SetWidth(int value);
  void SetHeight(int value);
  void SetSize(int width, int height);
  // Draws the document stretched into rect; on a printer (not a raster display) the rectangle is
  // scaled by 100 / pixels per inch when the document's DPI differs from the canvas's. Never raises.
  void Draw(TVQGPCanvas* canvas, const TRect& rect, bool printer = false);
  // The clipboard has no SVG format: both raise EInvalidGraphicOperation "Unsupported operation
  // for SVG".
  void LoadFromClipboardFormat();
  void SaveToClipboardFormat();
  // Shares the other picture's document (nil: a new empty picture).
  void Assign(const TSVGImageFile* source);
  // The picture at its natural size, made once per load (empty without a document).
  const TSVGImagePixels& Bitmap();
  // Renders the picture into an image of that size, proportional and centred.
  TSVGImagePixels Render(int width, int height) const;
  TNotifyEvent OnChange;

 private:
  TSVGSharedImage& Shared();
  void Changed() {
    if (OnChange) OnChange(nullptr);
  }
  std::shared_ptr<TSVGSharedImage> FImage;
  std::unique_ptr<TSVGImagePixels> FBitmap;
};
