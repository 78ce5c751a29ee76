/*
 * Keeps SVG documents as items of an image list and renders each one into a pixel buffer at the
 * list's size; also provides a picture class that loads a single document from a stream. Each item
 * owns a document and its source lines: changing the lines reparses the document, and a change to
 * the document asks the owning list to re-render that item's image. A list may use another list as
 * its master. It then forwards Count, Item, names and drawing to the master, but keeps its own
 * FImages rendered at its own size, which are kept in step through the FDependents chain.
 * TSVGImageFile shares one document and size through a shared_ptr among assigned copies and caches
 * a bitmap of it.
 */
#include "svg/document/vqsvgimagelist.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/rtl.h"
#include "svg/document/vqsvgfiler.h"
#include "svg/graphics/vqgdipimage.h"

namespace {

// Pixels are stored row by row at index y*width+x, e.g. (1, 2) in a 4-wide image is index 9. The
// size_t casts keep large products from overflowing int.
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

// A bitmap holding the pixels.
std::unique_ptr<TVQGPBitmap> BitmapOf(const TSVGImagePixels& image) {
  // The whole bitmap is locked as 32-bit ARGB and copied one row at a time, 4 bytes per pixel,
  // stepping the destination by Stride since rows may be padded.
  auto bitmap = std::make_unique<TVQGPBitmap>();
  bitmap->SetSize(static_cast<std::uint32_t>(image.Width), static_cast<std::uint32_t>(image.Height));
  TVQGPBitmapData data;
  bitmap->LockBits({0, 0, static_cast<float>(image.Width), static_cast<float>(image.Height)},
                   (1 << ilfRead) | (1 << ilfWrite), {PixelFormat32bppARGB}, data);
  for (int y = 0; y < image.Height; ++y)
    std::memcpy(static_cast<std::uint8_t*>(data.Scan0) + static_cast<std::ptrdiff_t>(y) * data.Stride,
                image.Pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.Width),
                static_cast<std::size_t>(image.Width) * 4);
  bitmap->UnlockBits(data);
  return bitmap;
}

// The document fitted into r: the whole bitmap for the list's images and the work bitmaps.
void DrawFitted(TSVGDocument* doc, TVQGPCanvas* canvas, const TRectF& r) {
  const TMatrix m1 = doc->FitToRect(r);
  // The view matrix is built from the fit matrix for the same rectangle, so the document fills r.
  doc->Draw(doc->GetViewMatrix(m1, r), canvas, r);
}

// The item's document drawn into a bitmap of that size on a background colour.
TSVGImagePixels RenderOn(TSVGDocument* doc, int width, int height, TVQGPColor background) {
  TVQGPBitmap bitmap;
  bitmap.SetSize(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
  {
    // The canvas lives in its own scope, so it is destroyed before the pixels are read back.
    TVQGPCanvas canvas(&bitmap);
    // The background is painted first, so a null or failing document still gives a plain image.
    canvas.Clear(background);
    if (doc) {
      try {
        DrawFitted(doc, &canvas, TRectF{0, 0, static_cast<float>(width), static_cast<float>(height)});
      } catch (const Exception&) {
        // A document that cannot be drawn leaves the background.
      }
    }
  }
  return PixelsOf(bitmap, width, height);
}

}  // namespace

void ToGrayscale(TSVGImagePixels& bitmap, std::uint8_t factor) {
  // Rec. 601 luminance scaled by factor/255, with alpha kept. Since the weights sum to 1, v never
  // exceeds 255; e.g. pure red 255 at factor 255 gives round(76.245) = 76.
  const float f = static_cast<float>(factor) / 255.0f;
  for (std::uint32_t& p : bitmap.Pixels) {
    const long double red = (p >> 16) & 0xFF, green = (p >> 8) & 0xFF, blue = p & 0xFF;
    const long double sum = 0.299L * red + 0.587L * green + 0.114L * blue;
    const auto v = static_cast<std::uint32_t>(std::nearbyint(static_cast<long double>(f) * sum));
    p = (p & 0xFF000000u) | (v << 16) | (v << 8) | v;
  }
}

// ---- item -------------------------------------------------------------------------------------------------

TSVGCollectionItem::TSVGCollectionItem(TVQSVGImageList* list)
    : FList(list), FLines(std::make_unique<TStringList>()), FSVG(std::make_unique<TSVGDocument>()) {
  // A new item starts centred with its aspect kept (xMidYMid).
  FSVG->DefaultAspectRatio()->SetAlign(saXMidYMid);
  FSVG->OnChange = [this](TObject*) { SVGChanged(); };
  FLines->OnChange = [this](TObject*) { LinesChanged(); };
}

TSVGCollectionItem::~TSVGCollectionItem() {
  // The callbacks capture this, so they are cleared before the members that hold them are
  // destroyed.
  FSVG->OnChange = nullptr;
  FLines->OnChange = nullptr;
}

UString TSVGCollectionItem::GetDisplayName() const {
  // The order is the explicit display name, then the document title, then the class name.
  if (!FDisplayName.empty()) return FDisplayName;
  if (!FSVG->GetTitle().empty()) return FSVG->GetTitle();
  return u"TSVGCollectionItem";
}

int TSVGCollectionItem::Index() const {
  // A detached item, or one its list does not hold, gives -1; otherwise the list is searched
  // linearly.
  if (!FList) return -1;
  for (int i = 0; i < FList->Count(); ++i)
    if (FList->Item(i) == this) return i;
  return -1;
}

void TSVGCollectionItem::SetProportional(bool value) {
  if (value == FProportional) return;
  FProportional = value;
  // Proportional maps to xMidYMid; non-proportional maps to none, which stretches.
  FSVG->DefaultAspectRatio()->SetAlign(value ? saXMidYMid : saNone);
}

// Any edit to the lines reparses the whole text.
void TSVGCollectionItem::LinesChanged() { FSVG->LoadFromText(FLines->GetText()); }

void TSVGCollectionItem::SVGChanged() {
  // A preserveAspectRatio read from the file gives way to the item's choice.
  if (FSVG->AspectRatio()->GetAlign() != FSVG->DefaultAspectRatio()->GetAlign()) {
    FSVG->AspectRatio()->SetAlign(FSVG->DefaultAspectRatio()->GetAlign());
    return;
  }
  if (FList) FList->ItemChanged(this);
}

void TSVGCollectionItem::WriteSVGX(TStream& stream) {
  TSVGWriter writer(stream);
  FilerHelper::WritePersistentProperties(writer, FSVG.get());
}

void TSVGCollectionItem::ReadSVGX(TStream& stream) {
  // The change handler is moved out so the half-read document triggers no re-render. On failure
  // the handler is restored and SVGChanged runs before the rethrow, so the image shows whatever
  // was read.
  TNotifyEvent changed = std::move(FSVG->OnChange);
  FSVG->OnChange = nullptr;
  FSVG->BeginUpdate();
  FSVG->Clear();
  try {
    TSVGReader reader(stream);
    FilerHelper::ReadPersistentProperties(reader, FSVG.get());
  } catch (...) {
    FSVG->EndUpdate();
    FSVG->OnChange = std::move(changed);
    SVGChanged();
    throw;
  }
  FSVG->EndUpdate();
  FSVG->OnChange = std::move(changed);
  // The image shows the document read.
  SVGChanged();
}

void TSVGCollectionItem::Assign(const TSVGCollectionItem* source) {
  // A null source or self-assignment is ignored.
  if (!source || source == this) return;
  FDisplayName = source->FDisplayName;
  FEmbedSVGAsBinary = source->FEmbedSVGAsBinary;
  SetProportional(source->FProportional);
  // The lines are copied unless the source embeds its document as binary and has no lines. In that
  // case the lines are cleared with their handler muted, so no empty text is parsed, and the
  // document is copied directly.
  if (!source->FEmbedSVGAsBinary || source->FLines->Count() > 0) {
    FLines->Assign(*source->FLines);
  } else {
    TNotifyEvent saved = std::move(FLines->OnChange);
    FLines->OnChange = nullptr;
    FLines->Clear();
    FLines->OnChange = std::move(saved);
    FSVG->Assign(source->FSVG.get());
  }
  if (FList) FList->ItemChanged(this);
}

// ---- list -------------------------------------------------------------------------------------------------

TVQSVGImageList::TVQSVGImageList() = default;

TVQSVGImageList::~TVQSVGImageList() {
  // FDestroying makes RegenerateBitmaps a no-op while detaching. Each dependent's
  // SetMasterImageList(nullptr) removes it from FDependents, which is how the loop ends.
  FDestroying = true;
  SetMasterImageList(nullptr);
  while (!FDependents.empty()) FDependents.back()->SetMasterImageList(nullptr);
}

void TVQSVGImageList::SetWidth(int value) { SetSize(value, FHeight); }
void TVQSVGImageList::SetHeight(int value) { SetSize(FWidth, value); }

void TVQSVGImageList::SetSize(int width, int height) {
  // Both sides are at least 1, e.g. 0x16 becomes 1x16. An unchanged size re-renders nothing.
  width = std::max(width, 1);
  height = std::max(height, 1);
  if (width == FWidth && height == FHeight) return;
  FWidth = width;
  FHeight = height;
  RegenerateBitmaps();
}

void TVQSVGImageList::SetQuality(int value) {
  // The quality is the supersampling factor and is kept between 1 and 8.
  value = std::clamp(value, 1, 8);
  if (value == FQuality) return;
  FQuality = value;
  RegenerateBitmaps();
}

void TVQSVGImageList::CheckCircularReference(const TVQSVGImageList* value) const {
  // The dependents are walked recursively. Finding value anywhere below this list means value
  // already depends on it. For example, if B depends on A, calling A.SetMasterImageList(B) finds B
  // among A's dependents and throws.
  for (const TVQSVGImageList* d : FDependents) {
    if (d == value) throw ESVGException(u"Circular reference detected");
    d->CheckCircularReference(value);
  }
}

void TVQSVGImageList::RemoveDependentImageList(TVQSVGImageList* list) {
  FDependents.erase(std::remove(FDependents.begin(), FDependents.end(), list), FDependents.end());
}

void TVQSVGImageList::SetMasterImageList(TVQSVGImageList* value) {
  // Using a list as its own master is rejected before any state changes.
  if (value == this) throw ESVGException(u"Circular reference detected");
  if (value == FMaster) return;
  if (FMaster)
    FMaster->RemoveDependentImageList(this);
  else
    FItems.clear();  // a list that gets a master drops its own items
  // By this point the old master link is gone or the own items are cleared. If the check fails the
  // list is left with no master and re-rendered before the rethrow.
  FMaster = value;
  if (FMaster) {
    try {
      CheckCircularReference(FMaster);
    } catch (...) {
      FMaster = nullptr;
      RegenerateBitmaps();
      throw;
    }
    // The list is registered as a dependent only after the check passes.
    FMaster->FDependents.push_back(this);
  }
  RegenerateBitmaps();
}

// Count and Item follow the master chain down to the list that owns the items.
int TVQSVGImageList::Count() const { return FMaster ? FMaster->Count() : static_cast<int>(FItems.size()); }

TSVGCollectionItem* TVQSVGImageList::Item(int index) const {
  if (FMaster) return FMaster->Item(index);
  if (index < 0 || index >= static_cast<int>(FItems.size())) return nullptr;
  return FItems[static_cast<std::size_t>(index)].get();
}

TSVGCollectionItem* TVQSVGImageList::Add() {
  // The item is always added to this list's own items. With a master, those own items were cleared
  // when the master was set, so after detaching the list holds only the new item.
  FItems.push_back(std::make_unique<TSVGCollectionItem>(this));
  TSVGCollectionItem* item = FItems.back().get();
  if (FMaster)
    SetMasterImageList(nullptr);  // renders the own items, the new one included
  else
    AddItemBitmap(item);
  return item;
}

void TVQSVGImageList::Delete(int index) {
  // A list with a master, or an index out of range, deletes nothing.
  if (FMaster || index < 0 || index >= static_cast<int>(FItems.size())) return;
  FItems.erase(FItems.begin() + index);
  // The lists that draw this one lose the image as well, so their indexes stay with the items.
  std::vector<TVQSVGImageList*> lists{this};
  // The traversal is breadth-first over a growing vector: with A having dependents B and C, and C
  // having D, the visit order is A, B, C, D. Each list's image count is checked on its own.
  for (std::size_t i = 0; i < lists.size(); ++i) {
    auto& images = lists[i]->FImages;
    if (index < static_cast<int>(images.size())) images.erase(images.begin() + index);
    lists.insert(lists.end(), lists[i]->FDependents.begin(), lists[i]->FDependents.end());
  }
}

void TVQSVGImageList::Clear() {
  // A list with a master cannot clear. Its direct dependents re-render from the now empty items.
  if (FMaster) return;
  FItems.clear();
  RegenerateBitmaps();
  for (TVQSVGImageList* d : FDependents) d->RegenerateBitmaps();
}

int TVQSVGImageList::GetIndexByName(const UString& name) const {
  if (FMaster) return FMaster->GetIndexByName(name);
  // The search is bounded by the rendered images too, so an item that has no image yet is not
  // found.
  const int n = std::min(ImageCount(), static_cast<int>(FItems.size()));
  for (int i = 0; i < n; ++i)
    if (FItems[static_cast<std::size_t>(i)]->GetDisplayName() == name) return i;
  return -1;
}

UString TVQSVGImageList::GetNameByIndex(int index) const {
  if (FMaster) return FMaster->GetNameByIndex(index);
  if (index < 0 || index >= static_cast<int>(FItems.size())) return UString();
  return FItems[static_cast<std::size_t>(index)]->GetDisplayName();
}

const TSVGImagePixels& TVQSVGImageList::Image(int index) const {
  // An out-of-range index returns a reference to a static empty image, which stays valid for the
  // caller.
  static const TSVGImagePixels none;
  if (index < 0 || index >= ImageCount()) return none;
  return FImages[static_cast<std::size_t>(index)];
}

TSVGImagePixels TVQSVGImageList::GenerateBitmap(TSVGCollectionItem* item, int width, int height) const {
  // A zero width or height falls back to the list's own size.
  if (width == 0 || height == 0) {
    width = FWidth;
    height = FHeight;
  }
  if (!item) return RenderOn(nullptr, width, height, BkColor);
  if (FQuality == 1) return RenderOn(item->SVG(), width, height, BkColor);
  // Supersampled: drawn transparent at q times the size, then scaled down onto the background.
  const TSVGImagePixels big = RenderOn(item->SVG(), width * FQuality, height * FQuality, 0);
  const std::unique_ptr<TVQGPBitmap> source = BitmapOf(big);
  TVQGPBitmap bitmap;
  bitmap.SetSize(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
  {
    TVQGPCanvas canvas(&bitmap);
    canvas.Clear(BkColor);
    canvas.DrawImage(source.get(), TRectF{0, 0, static_cast<float>(width), static_cast<float>(height)}, 1);
  }
  return PixelsOf(bitmap, width, height);
}

void TVQSVGImageList::GenerateAllBitmaps(TVQSVGImageList* target) {
  if (FMaster) {
    FMaster->GenerateAllBitmaps(target);
    return;
  }
  // The items come from the list at the end of the master chain, but the images go into target,
  // rendered at target's size and quality. Nothing is cleared here.
  for (const auto& item : FItems) target->FImages.push_back(target->GenerateBitmap(item.get()));
}

void TVQSVGImageList::RegenerateBitmaps() {
  // During destruction nothing is rendered.
  if (FDestroying) return;
  FImages.clear();
  GenerateAllBitmaps(this);
}

void TVQSVGImageList::AddItemBitmap(TSVGCollectionItem* item) {
  // Appended here and to every dependent, recursively, each rendered at that list's own size.
  FImages.push_back(GenerateBitmap(item));
  for (TVQSVGImageList* d : FDependents) d->AddItemBitmap(item);
}

void TVQSVGImageList::ItemChanged(TSVGCollectionItem* item) {
  // A null item re-renders everything. Otherwise only the item's index is re-rendered, and that
  // index is valid in dependents too because they show the same items.
  if (!item) {
    RegenerateBitmaps();
  } else {
    const int index = item->Index();
    if (index >= 0 && index < ImageCount()) FImages[static_cast<std::size_t>(index)] = GenerateBitmap(item);
  }
  for (TVQSVGImageList* d : FDependents) d->ItemChanged(item);
}

TSVGImagePixels TVQSVGImageList::RenderDisabled(TSVGCollectionItem* item, int width, int height,
                                                std::uint8_t grayscaleFactor) const {
  // A non-zero factor gives the grey form; zero gives the embossed form.
  const bool grey = grayscaleFactor != 0;
  // Grey: drawn on transparent and turned grey; embossed: drawn on white, every pixel the drawing
  // made non-white is painted once in the highlight colour one pixel lower right and once in the
  // shadow colour.
  TSVGImagePixels image = RenderOn(item->SVG(), width, height, grey ? 0 : 0xFFFFFFFF);
  if (grey) {
    ToGrayscale(image, grayscaleFactor);
    return image;
  }
  TSVGImagePixels embossed;
  // The embossed image is one pixel larger each way to hold the offset copy, and starts fully
  // transparent (0).
  embossed.Width = width + 1;
  embossed.Height = height + 1;
  embossed.Pixels.assign(static_cast<std::size_t>(embossed.Width) * static_cast<std::size_t>(embossed.Height), 0);
  auto at = [&](int x, int y) -> std::uint32_t& {
    return embossed.Pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(embossed.Width) +
                           static_cast<std::size_t>(x)];
  };
  // Anything that is not opaque white counts as painted, so parts drawn in pure white stay
  // transparent.
  const auto painted = [&](int x, int y) {
    return image.Pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] !=
           0xFFFFFFFFu;
  };
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (painted(x, y)) at(x + 1, y + 1) = SVGButtonHighlightColor;
  // The shadow is written after the highlight, so it wins where they overlap; a single painted
  // pixel at (0,0) gives shadow at (0,0) and highlight at (1,1).
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (painted(x, y)) at(x, y) = SVGButtonShadowColor;
  return embossed;
}

void TVQSVGImageList::DrawItem(int index, TVQGPCanvas* canvas, int x, int y, int width, int height, bool enabled) {
  // The grey factor is taken from the list's GrayscaleFactor.
  DrawItem(index, canvas, x, y, width, height, GrayscaleFactor, enabled);
}

void TVQSVGImageList::DrawItem(int index, TVQGPCanvas* canvas, int x, int y, int width, int height,
                               std::uint8_t grayscaleFactor, bool enabled) {
  // Drawing uses the master's items and the master's quality.
  if (FMaster) {
    FMaster->DrawItem(index, canvas, x, y, width, height, grayscaleFactor, enabled);
    return;
  }
  TSVGCollectionItem* item = Item(index);
  if (!item || !canvas || width <= 0 || height <= 0) return;
  // An enabled item is drawn straight onto the canvas, not from the cached image, and drawing
  // errors are swallowed.
  if (enabled) {
    try {
      DrawFitted(item->SVG(), canvas,
                 TRectF{static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + width),
                        static_cast<float>(y + height)});
    } catch (const Exception&) {
    }
    return;
  }
  // A disabled image is rendered anew on each call and is not cached.
  const TSVGImagePixels image = RenderDisabled(item, width, height, grayscaleFactor);
  const std::unique_ptr<TVQGPBitmap> bitmap = BitmapOf(image);
  canvas->DrawImage(bitmap.get(), x, y, 1);
}

void TVQSVGImageList::Assign(const TVQSVGImageList* source) {
  if (!source || source == this) return;
  // Detaching first means Count and Item below read the source. For a source with a master, that
  // yields copies of the master's items.
  SetMasterImageList(nullptr);
  FImages.clear();
  FQuality = source->FQuality;
  FWidth = source->FWidth;
  FHeight = source->FHeight;
  BkColor = source->BkColor;
  GrayscaleFactor = source->GrayscaleFactor;
  FItems.clear();
  for (int i = 0; i < source->Count(); ++i) {
    FItems.push_back(std::make_unique<TSVGCollectionItem>(this));
    FItems.back()->Assign(source->Item(i));
  }
  RegenerateBitmaps();
  // Dependents re-render after the list has its new items.
  for (TVQSVGImageList* d : FDependents) d->RegenerateBitmaps();
}

// ---- picture ----------------------------------------------------------------------------------------------

namespace {

// The text of the stream from its position: UTF-8 or UTF-16 behind a byte-order mark, else ANSI.
UString StreamText(TStream& stream) {
  // The stream is read from its current position to the end; a negative remainder is treated as
  // empty.
  const std::int64_t size = stream.GetSize() - stream.GetPosition();
  std::string bytes(static_cast<std::size_t>(std::max<std::int64_t>(size, 0)), '\0');
  if (!bytes.empty()) stream.ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) return Utf8ToUString(bytes.substr(3));
  if (bytes.rfind("\xFF\xFE", 0) == 0) {
    // Byte pairs are copied into UTF-16 units as they lie in memory; an odd trailing byte is
    // dropped by the division by 2.
    UString s((bytes.size() - 2) / 2, u'\0');
    std::memcpy(s.data(), bytes.data() + 2, s.size() * 2);
    return s;
  }
  UString text(bytes.size(), u'\0');
  // With no mark, each byte maps to one character through Win1252ByteToUnicode.
  for (std::size_t i = 0; i < bytes.size(); ++i) text[i] = Win1252ByteToUnicode(static_cast<unsigned char>(bytes[i]));
  return text;
}

}  // namespace

TSVGSharedImage& TSVGImageFile::Shared() {
  // The shared image is created lazily, so Shared always returns a usable object.
  if (!FImage) FImage = std::make_shared<TSVGSharedImage>();
  return *FImage;
}

void TSVGImageFile::LoadFromStream(TStream& stream) {
  // A fresh shared image is made, so copies that shared the old one keep it, and the cached bitmap
  // is dropped. A size set before loading is not carried over.
  FImage = std::make_shared<TSVGSharedImage>();
  FBitmap.reset();
  FImage->FSVG = std::make_unique<TSVGDocument>();
  UString text = StreamText(stream);
  const std::size_t prefix = text.find(u"TSVGImageFile");
  // Everything up to and including the first "TSVGImageFile" (13 characters) is dropped before
  // parsing.
  if (prefix != UString::npos) text.erase(0, prefix + 13);
  TSVGDocument* doc = FImage->FSVG.get();
  doc->LoadFromText(text);
  const bool hasViewBox = doc->ViewBox()->Specified();
  // A zero raw width with a specified viewBox takes the viewBox width, e.g. a missing width with
  // viewBox 0 0 48 32 gives 48x32.
  FImage->FWidth = doc->WidthU()->GetRaw() == 0 && hasViewBox ? doc->ViewBox()->GetWidth()->GetValue() : doc->GetWidth();
  FImage->FHeight =
      doc->HeightU()->GetRaw() == 0 && hasViewBox ? doc->ViewBox()->GetHeight()->GetValue() : doc->GetHeight();
  Changed();
}

void TSVGImageFile::LoadFromText(const UString& text) {
  // The text is encoded as UTF-8 behind the same three bytes StreamText tests first, so it takes
  // the UTF-8 path.
  const std::string bytes = "\xEF\xBB\xBF" + UStringToUtf8(text);
  TMemoryStream ms;
  ms.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  ms.SetPosition(0);
  LoadFromStream(ms);
}

void TSVGImageFile::SaveToStream(TStream& stream) {
  if (TSVGDocument* doc = SVG()) doc->SaveToStream(stream, 256);
}

int TSVGImageFile::GetWidth() {
  TSVGSharedImage& s = Shared();
  // With no document loaded, the size stored by SetSize in the temp fields is reported. The value
  // is rounded to the nearest integer.
  return static_cast<int>(std::nearbyint(s.FSVG ? s.FWidth : s.FTempWidth));
}

int TSVGImageFile::GetHeight() {
  TSVGSharedImage& s = Shared();
  return static_cast<int>(std::nearbyint(s.FSVG ? s.FHeight : s.FTempHeight));
}

void TSVGImageFile::SetWidth(int value) { SetSize(value, GetHeight()); }
void TSVGImageFile::SetHeight(int value) { SetSize(GetWidth(), value); }

void TSVGImageFile::SetSize(int width, int height) {
  TSVGSharedImage& s = Shared();
  (s.FSVG ? s.FWidth : s.FTempWidth) = static_cast<float>(width);
  (s.FSVG ? s.FHeight : s.FTempHeight) = static_cast<float>(height);
}

void TSVGImageFile::Draw(TVQGPCanvas* canvas, const TRect& rect, bool printer) {
  TSVGDocument* doc = SVG();
  if (!doc || !canvas) return;
  try {
    TRectF r = RectToRectF(rect);
    const float ppiX = canvas->PixelsPerInchX(), ppiY = canvas->PixelsPerInchY();
    // For a printer whose DPI differs from the document's, the rectangle is scaled by 100/ppi,
    // e.g. at 600 ppi a Right of 1200 becomes 200.
    if (printer && ppiX > 0 && ppiY > 0 && static_cast<float>(doc->GetDPI()) / ppiX != 1) {
      r.Left *= 100 / ppiX;
      r.Right *= 100 / ppiX;
      r.Top *= 100 / ppiY;
      r.Bottom *= 100 / ppiY;
    }
    // The clip replaces any earlier region and extends one pixel beyond r on every side.
    canvas->ClipRegion()->Combine(TRectF{r.Left - 1, r.Top - 1, r.Right + 1, r.Bottom + 1}, cmReplace);
    DrawSVGInRect(canvas, doc, r, iwStretch, 1.0f, false);
  } catch (...) {
    // A picture that cannot be drawn leaves the canvas as it was.
  }
}

void TSVGImageFile::LoadFromClipboardFormat() { throw EInvalidGraphicOperation(u"Unsupported operation for SVG"); }

void TSVGImageFile::SaveToClipboardFormat() { throw EInvalidGraphicOperation(u"Unsupported operation for SVG"); }

void TSVGImageFile::Assign(const TSVGImageFile* source) {
  if (source == this) return;
  // The source's shared image is taken, not copied, so later size changes show in both. A null
  // source gets a fresh empty image.
  FImage = source ? source->FImage : nullptr;
  if (!FImage) FImage = std::make_shared<TSVGSharedImage>();
  FBitmap.reset();
  Changed();
}

const TSVGImagePixels& TSVGImageFile::Bitmap() {
  static const TSVGImagePixels none;
  if (Empty() || !SVG()) return none;
  // The first call renders the bitmap and caches it at a size of at least 1x1. A failed render
  // caches a blank bitmap.
  if (!FBitmap) {
    const int w = std::max(GetWidth(), 1), h = std::max(GetHeight(), 1);
    TVQGPBitmap bitmap;
    bitmap.SetSize(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h));
    try {
      DrawSVGToBitmap(&bitmap, SVG(), 2, true, false);
    } catch (const Exception&) {
    }
    FBitmap = std::make_unique<TSVGImagePixels>(PixelsOf(bitmap, w, h));
  }
  return *FBitmap;
}

TSVGImagePixels TSVGImageFile::Render(int width, int height) const {
  // Requested sizes are clamped to between 1 and 8096 on each side.
  width = std::clamp(width, 1, 8096);
  height = std::clamp(height, 1, 8096);
  TVQGPBitmap bitmap;
  bitmap.SetSize(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
  if (TSVGDocument* doc = SVG()) {
    try {
      DrawSVGToBitmap(&bitmap, doc, 2, true, false);
    } catch (...) {
    }
  }
  return PixelsOf(bitmap, width, height);
}
