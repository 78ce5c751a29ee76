#include "svg/document/vqsvgimagelist.h"

#include <algorithm>
#include <cmath>

#include "svg/graphics/vqgdipimage.h"

namespace {

TSVGImagePixels PixelsOf(TVQGPBitmap& bitmap, int width, int height) {
  TSVGImagePixels image;
  image.Width = width;
  image.Height = height;
  image.Pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image.Pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] =
          bitmap.GetPixel(x, y);
  return image;
}

}  // namespace

// ---- item -------------------------------------------------------------------------------------------------

TSVGCollectionItem::TSVGCollectionItem(TVQSVGImageList* list) : FList(list), FSVG(std::make_unique<TSVGDocument>()) {
  FSVG->DefaultAspectRatio()->SetAlign(saXMidYMid);
  FSVG->OnChange = [this](TObject*) { SVGChanged(); };
}

TSVGCollectionItem::~TSVGCollectionItem() { FSVG->OnChange = nullptr; }

void TSVGCollectionItem::SetProportional(bool value) {
  if (value == FProportional) return;
  FProportional = value;
  FSVG->DefaultAspectRatio()->SetAlign(value ? saXMidYMid : saNone);
}

void TSVGCollectionItem::SVGChanged() {
  // A preserveAspectRatio read from the file gives way to the item's choice.
  if (FSVG->AspectRatio()->GetAlign() != FSVG->DefaultAspectRatio()->GetAlign()) {
    FSVG->AspectRatio()->SetAlign(FSVG->DefaultAspectRatio()->GetAlign());
    return;
  }
  if (FList) FList->ItemChanged(this);
}

// ---- list -------------------------------------------------------------------------------------------------

TVQSVGImageList::TVQSVGImageList() = default;

TVQSVGImageList::~TVQSVGImageList() {
  SetMasterImageList(nullptr);
  for (TVQSVGImageList* d : FDependents) d->FMaster = nullptr;
}

void TVQSVGImageList::SetWidth(int value) { SetSize(value, FHeight); }
void TVQSVGImageList::SetHeight(int value) { SetSize(FWidth, value); }

void TVQSVGImageList::SetSize(int width, int height) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  if (width == FWidth && height == FHeight) return;
  FWidth = width;
  FHeight = height;
  DropImages();
}

void TVQSVGImageList::SetMasterImageList(TVQSVGImageList* value) {
  if (value == FMaster) return;
  for (TVQSVGImageList* m = value; m; m = m->FMaster)
    if (m == this) return;  // a master chain must not come back here
  if (FMaster) FMaster->FDependents.erase(std::remove(FMaster->FDependents.begin(), FMaster->FDependents.end(), this),
                                          FMaster->FDependents.end());
  FMaster = value;
  if (FMaster) FMaster->FDependents.push_back(this);
  DropImages();
}

int TVQSVGImageList::Count() const { return FMaster ? FMaster->Count() : static_cast<int>(FItems.size()); }

TSVGCollectionItem* TVQSVGImageList::Item(int index) const {
  if (FMaster) return FMaster->Item(index);
  if (index < 0 || index >= static_cast<int>(FItems.size())) return nullptr;
  return FItems[static_cast<std::size_t>(index)].get();
}

TSVGCollectionItem* TVQSVGImageList::Add() {
  FItems.push_back(std::make_unique<TSVGCollectionItem>(this));
  ItemChanged(FItems.back().get());
  return FItems.back().get();
}

void TVQSVGImageList::Delete(int index) {
  if (index < 0 || index >= static_cast<int>(FItems.size())) return;
  FItems.erase(FItems.begin() + index);
  ItemChanged(nullptr);
}

void TVQSVGImageList::Clear() {
  FItems.clear();
  ItemChanged(nullptr);
}

void TVQSVGImageList::DropImages() {
  FImages.clear();
  FRendered.clear();
}

void TVQSVGImageList::ItemChanged(TSVGCollectionItem*) {
  DropImages();
  for (TVQSVGImageList* d : FDependents) d->ItemChanged(nullptr);
}

void TVQSVGImageList::DrawItem(int index, TVQGPBitmap* bitmap) {
  TSVGCollectionItem* item = Item(index);
  if (!item || !bitmap) return;
  DrawSVGToBitmap(bitmap, item->SVG(), 2, true, false);
}

const TSVGImagePixels& TVQSVGImageList::Image(int index) {
  static const TSVGImagePixels none;
  const int count = Count();
  if (index < 0 || index >= count) return none;
  if (static_cast<int>(FImages.size()) != count) {
    FImages.assign(static_cast<std::size_t>(count), {});
    FRendered.assign(static_cast<std::size_t>(count), false);
  }
  const auto i = static_cast<std::size_t>(index);
  if (!FRendered[i]) {
    TVQGPBitmap bitmap;
    // One pixel more on each side: drawing fits into (0, 0, width - 1, height - 1).
    bitmap.SetSize(static_cast<std::uint32_t>(FWidth + 1), static_cast<std::uint32_t>(FHeight + 1));
    try {
      DrawItem(index, &bitmap);
    } catch (...) {
      // A document that cannot be drawn gives an empty image.
    }
    FImages[i] = PixelsOf(bitmap, FWidth, FHeight);
    FRendered[i] = true;
  }
  return FImages[i];
}

// ---- picture ----------------------------------------------------------------------------------------------

TSVGImageFile::TSVGImageFile() : FSVG(std::make_unique<TSVGDocument>()) {
  FSVG->DefaultAspectRatio()->SetAlign(saXMidYMid);
}

int TSVGImageFile::GetWidth() const {
  const TRectF r = FSVG->ViewportBounds();
  return static_cast<int>(std::lround(r.Right - r.Left));
}

int TSVGImageFile::GetHeight() const {
  const TRectF r = FSVG->ViewportBounds();
  return static_cast<int>(std::lround(r.Bottom - r.Top));
}

TSVGImagePixels TSVGImageFile::Render(int width, int height) const {
  width = std::clamp(width, 1, 8096);
  height = std::clamp(height, 1, 8096);
  TVQGPBitmap bitmap;
  bitmap.SetSize(static_cast<std::uint32_t>(width + 1), static_cast<std::uint32_t>(height + 1));
  try {
    DrawSVGToBitmap(&bitmap, FSVG.get(), 2, true, false);
  } catch (...) {
  }
  return PixelsOf(bitmap, width, height);
}
