/*
 * Lays out, draws and hit-tests the inline images of an HTML document. The constructor reads the
 * IMG attributes; DrawLogic, run at layout, fetches the picture through ObtainPicture, sizes it
 * with ComputeSize and SizeAltBox and adds any border. Draw then places the box by its alignment,
 * draws the picture through DoDraw or a placeholder with alternate text, and stores DrawXX and
 * DrawYY, which PtInPicture and the list hit tests read afterwards. Pictures come from the
 * document's image cache and are handed back in the destructor, while copies made with CreateCopy
 * point at the same pictures. TDrawList defers image drawing, and the bevel helpers frame
 * placeholders.
 */
#include "html/model/imageobj.h"

#include <QFontMetricsF>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "html/model/borders.h"
#include "html/model/colorreduce.h"
#include "html/model/formcontrols.h"
#include "html/model/fontruns.h"
#include "html/model/htmlsubs.h"
#include "html/model/imagedraw.h"
#include "html/model/panels.h"
#include "html/model/sectionlist.h"
#include "html/model/textsection.h"
#include "platform/rtl.h"

namespace {

constexpr int kPlaceholderOffset = 4;  // the placeholder icon sits this far inside its box
constexpr int kAltTextLeft = 24;       // alternate text starts right of the icon
constexpr int kMinAltBox = 24;
constexpr TColor kNoColor = 0x1FFFFFFF;
constexpr TColor kBlack = 0x000000;
constexpr TColor kWhite = 0xFFFFFF;
constexpr TColor clWindow = 0xFF000005;
constexpr TColor clBtnShadow = 0xFF000010;
constexpr TColor clBtnHighlight = 0xFF000014;
constexpr TColor clSilver = 0xC0C0C0;

QColor ToQColor(TColor C) {
  const TColor rgb = ColorToRGB(C);
  return QColor(static_cast<int>(rgb & 0xFF), static_cast<int>((rgb >> 8) & 0xFF), static_cast<int>((rgb >> 16) & 0xFF));
}

QFont AltFont() {
  QFont font(QStringLiteral("Arial"));
  font.setPointSize(8);
  font.setBold(false);
  return font;
}

bool IsPlaceholder(const TObject* Picture) {
  return Picture == DelayedImageBitmap() || Picture == BrokenImageBitmap();
}

int Clamp(int Value, int Low, int High) { return std::max(Low, std::min(Value, High)); }

// The text's extent as lines separated by line breaks (no wrapping).
QSize MeasureAltText(QPainter* Canvas, const UString& Text) {
  const QFont font = AltFont();
  const QFontMetricsF metrics =
      Canvas && Canvas->device() ? QFontMetricsF(font, Canvas->device()) : QFontMetricsF(font);
  const QStringList lines = QString::fromStdU16String(Text).split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
  qreal width = 0;
  for (const QString& line : lines) width = std::max(width, metrics.horizontalAdvance(line));
  // Whole pixels that hold the text, so that drawing it into that width does not wrap.
  return {static_cast<int>(std::ceil(width)) + 1, static_cast<int>(lines.size() * std::ceil(metrics.height()))};
}


bool HasLinkUrl(const TFontObjBase* FO) { return FO && FO->UrlTarget && !FO->UrlTarget->URL.empty(); }

}  // namespace

// ---- Construction --------------------------------------------------------------------------

TImageObj::TImageObj(TSectionBaseList* MasterList, int Position, TAttributeList* L)
    : ParentSectionList(static_cast<TSectionList*>(MasterList)) {
  // Defaults before the attributes: bottom aligned, no float, width and height unspecified (-1);
  // an hSpace of -1 means no HSPACE attribute was seen.
  Pos = Position;
  VertAlign = ABottom;
  HorzAlign = ANone;
  SpecWidth = SpecHeight = -1;
  int hSpace = -1;
  TIDNameList* ids = ParentSectionList ? ParentSectionList->IDNameList.get() : nullptr;
  if (L != nullptr) {
    for (int i = 0; i < L->Count(); ++i) {
      TAttribute* a = L->Items(i);
      switch (a->Which) {
        case NameSy:
          // A NAME registers this object under that name in the document's ID list, so it can be
          // found by name.
          if (ids) ids->AddObject(a->Name, this);
          break;
        case SrcSy:
          Source = Trim(a->Name);
          break;
        case AltSy:
          SetAlt(a->CodePage, a->Name);
          // The alternate text also serves as the title, unless a title attribute replaces it
          // after the loop.
          ImageTitle = FAltW;
          break;
        case AlignSy: {
          const UString s = UpperCase(a->Name);
          // Values other than these four keep the bottom alignment; LEFT and RIGHT make the image
          // float and drop its vertical alignment.
          if (s == u"TOP") {
            VertAlign = ATop;
          } else if (s == u"MIDDLE" || s == u"ABSMIDDLE") {
            VertAlign = AMiddle;
          } else if (s == u"LEFT") {
            VertAlign = ANone;
            HorzAlign = ALeft;
          } else if (s == u"RIGHT") {
            VertAlign = ANone;
            HorzAlign = ARight;
          }
          break;
        }
        case BorderSy:
          // BORDER=0 sets NoBorder, which keeps a linked image from getting a border in DrawLogic;
          // sizes are clamped to 0..10, so BORDER=25 gives 10.
          NoBorder = a->Value == 0;
          BorderSize = Clamp(a->Value, 0, 10);
          break;
        case WidthSy:
        case HeightSy: {
          int& given = a->Which == WidthSy ? SpecWidth : SpecHeight;
          bool& percent = a->Which == WidthSy ? PercentWidth : PercentHeight;
          // Without a percent sign the number is taken as pixels; with one only 0..100 is
          // accepted, so 150% leaves the size unspecified.
          if (a->Name.find(u'%') == UString::npos) {
            given = a->Value;
          } else if (a->Value >= 0 && a->Value <= 100) {
            given = a->Value;
            percent = true;
          }
          break;
        }
        case HSpaceSy:
          // Negative values count by their size and are capped at 40: HSPACE=-50 gives 40.
          hSpace = std::min(40, std::abs(a->Value));
          break;
        case VSpaceSy:
          VSpaceT = std::min(40, std::abs(a->Value));
          break;
        case TranspSy:
          // Asks for a mask made from the colour of the bottom-left pixel.
          Transparent = LLCorner;
          break;
        case IsMapSy:
          IsMap = true;
          break;
        case UseMapSy: {
          UseMap = true;
          MapName = Trim(HtUpperCase(a->Name));
          // Example: #nav becomes NAV, matched later against upper-cased map names; a lone # is
          // kept as it is.
          if (MapName.size() > 1 && MapName[0] == u'#') MapName.erase(0, 1);
          break;
        }
        case ActiveSy:
          FHoverImage = true;
          break;
        default:
          break;
      }
    }
    const UString title = L->GetTheTitle();
    if (!title.empty()) ImageTitle = title;
    const UString id = L->GetTheID();
    // An ID registers the object as well, in addition to any NAME.
    if (!id.empty() && ids) ids->AddObject(id, this);
  }
  if (hSpace >= 0) {
    HSpaceL = HSpaceR = hSpace;
  } else {
    // Without HSPACE a floating image keeps 3 pixels from the text on each side and an inline one
    // none; the bottom space copies the top.
    HSpaceL = HSpaceR = (HorzAlign == ALeft || HorzAlign == ARight) ? 3 : 0;
  }
  VSpaceB = VSpaceT;
}

std::unique_ptr<TImageObj> TImageObj::SimpleCreate(TSectionBaseList* MasterList, const UString& AnURL) {
  // An image for a bare URL with no attributes: no border, natural size, and no entry in the ID
  // list.
  std::unique_ptr<TImageObj> obj(new TImageObj());
  obj->ParentSectionList = static_cast<TSectionList*>(MasterList);
  obj->VertAlign = ABottom;
  obj->HorzAlign = ANone;
  obj->Source = AnURL;
  obj->NoBorder = true;
  obj->BorderSize = 0;
  obj->SpecWidth = obj->SpecHeight = -1;
  return obj;
}

std::unique_ptr<TImageObj> TImageObj::CreateCopy(TSectionBaseList* AMasterList, const TImageObj& T) {
  std::unique_ptr<TImageObj> obj(new TImageObj());
  obj->TFloatingObj::CreateCopy(T);
  obj->ParentSectionList = static_cast<TSectionList*>(AMasterList);
  obj->ImageKnown = T.ImageKnown;
  obj->ObjHeight = T.ObjHeight;
  obj->ObjWidth = T.ObjWidth;
  obj->SpecHeight = T.SpecHeight;
  obj->SpecWidth = T.SpecWidth;
  obj->PercentWidth = T.PercentWidth;
  obj->PercentHeight = T.PercentHeight;
  // The copy points at the same picture and mask as the original and takes no cache usage of its
  // own.
  obj->Image = T.Image;
  obj->Mask = T.Mask;
  obj->IsMap = T.IsMap;
  obj->Transparent = T.Transparent;
  // The alternate box and its spacing as laid out, so a placeholder prints as it shows.
  obj->AltWidth = T.AltWidth;
  obj->AltHeight = T.AltHeight;
  return obj;
}

TImageObj::~TImageObj() {
  TSectionList* root = ParentSectionList;
  // All release steps are skipped in a document that is a copy.
  if (root && !root->IsCopy) {
    // OrigImage is set only when a real picture was obtained, so placeholders never decrement
    // cache usage.
    if (!Source.empty() && OrigImage && root->BitmapList) root->BitmapList->DecUsage(Source);
    if (root->AGifList) {
      // The GIF leaves the document's animation list once this object is gone.
      if (auto* gif = dynamic_cast<TGIFImage*>(Image)) root->AGifList->Remove(gif);
    }
    if (root->ActiveImage == this) root->ActiveImage = nullptr;
    if (Missing && root->MissingImages) {
      // A picture that arrives later finds no object that is gone.
      const int index = root->MissingImages->IndexOfObject(this);
      if (index >= 0) root->MissingImages->Delete(index);
    }
  }
}

// ---- Layout --------------------------------------------------------------------------------

void TImageObj::ObtainPicture(TSectionList& Root) {
  TObject* picture = nullptr;
  if (!Source.empty()) {
    // Without host events the viewer expands the name itself; with them the host's ExpandName
    // event, if set, does it, so the cache and the host both see the expanded name.
    if (!Root.GetBitmap && !Root.GetImage) {
      if (Root.TheOwner) Source = Root.TheOwner->HtmlExpandFilename(Source);
    } else if (Root.ExpandName) {
      UString expanded;
      Root.ExpandName(Root.TheOwner, Source, expanded);
      Source = expanded;
    }
    // A source already waiting for the host is not requested again: this object joins the waiting
    // list below and shows the delayed placeholder.
    if (Root.MissingImages && Root.MissingImages->IndexOf(Source) >= 0) {
      Missing = true;
    } else {
      bool fromCache = false;
      // Missing is passed by reference and may come back set when the picture is to be delivered
      // later.
      picture = Root.GetTheBitmap(Source, Transparent, Mask, fromCache, Missing);
      if (auto* gif = dynamic_cast<TGIFImage*>(picture)) {
        if (fromCache) {
          // Every image animates on its own.
          FGifCopy = TGIFImage::CreateCopy(*gif);
          picture = FGifCopy.get();
          gif = FGifCopy.get();
        }
        // A hover image holds still until SetHover moves it; other GIFs join the document's
        // animation list.
        if (FHoverImage) {
          gif->SetAnimate(false);
        } else if (Root.AGifList) {
          Root.AGifList->Add(gif);
        }
      }
    }
  }
  if (picture) {
    // OrigImage records the cache's picture, which the destructor hands back with DecUsage.
    Image = OrigImage = picture;
  } else if (Missing) {
    Image = DelayedImageBitmap();
    // Registered under its source so the picture can be given to this object when it arrives.
    if (Root.MissingImages) Root.MissingImages->AddObject(Source, this);
  } else {
    // Neither a picture nor a delay: the broken placeholder, drawn with its own mask.
    Image = BrokenImageBitmap();
    Mask = BrokenImageMask();
    Transparent = LLCorner;
  }
}

void TImageObj::ComputeSize(int AvailableWidth, int AvailableHeight, int W, int H, bool Placeholder) {
  // Example: 50% of 400 available with a border of 2 gives (400 - 4) * 50 / 100 = 198 wide; with
  // no height given, a 100 x 50 picture then gets 198 * 50 / 100 = 99 high.
  if (PercentWidth) {
    ObjWidth = MulDiv(AvailableWidth - 2 * BorderSize, SpecWidth, 100);
    if (SpecHeight < 0) {
      ObjHeight = MulDiv(ObjWidth, H, W);
    } else if (PercentHeight) {
      ObjHeight = MulDiv(AvailableHeight - 2 * BorderSize, SpecHeight, 100);
    } else {
      ObjHeight = SpecHeight;
    }
  } else if (PercentHeight) {
    ObjHeight = MulDiv(AvailableHeight - 2 * BorderSize, SpecHeight, 100);
    ObjWidth = SpecWidth >= 0 ? SpecWidth : MulDiv(ObjHeight, W, H);
  } else if (SpecWidth >= 0 && SpecHeight >= 0) {
    ObjWidth = SpecWidth;
    ObjHeight = SpecHeight;
    // Both sizes given in pixels: the size is final and DrawLogic skips this method from then on.
    ImageKnown = true;
  } else {
    if (SpecHeight >= 0) {
      ObjHeight = SpecHeight;
      ObjWidth = MulDiv(SpecHeight, W, H);
    } else if (SpecWidth >= 0) {
      ObjWidth = SpecWidth;
      ObjHeight = MulDiv(SpecWidth, H, W);
    } else {
      ObjHeight = H;
      ObjWidth = W;
    }
    // A placeholder's size is not taken as known, so it is computed again once the real picture
    // replaces it.
    ImageKnown = !Placeholder;
  }
  // A picture without pixels in one direction makes MulDiv answer -1.
  ObjWidth = std::max(0, ObjWidth);
  ObjHeight = std::max(0, ObjHeight);
}

void TImageObj::SizeAltBox(QPainter* Canvas, bool Placeholder) {
  // A real picture: the box is the object's size; the border is added later in DrawLogic.
  if (!Placeholder) {
    ImageWidth = ObjWidth;
    ImageHeight = ObjHeight;
    return;
  }
  // A placeholder keeps the size the page asked for; otherwise it fits its alternate text, or is
  // at least 24 x 24.
  if (SpecWidth >= 0 || SpecHeight >= 0) {
    AltWidth = ObjWidth;
    AltHeight = ObjHeight;
  } else if (!FAltW.empty()) {
    const QSize extent = MeasureAltText(Canvas, FAltW);
    // Example: text measuring 50 x 14 gives a 76 x 24 box.
    AltWidth = extent.width() + 16 + 8 + 2;
    AltHeight = std::max(kMinAltBox, extent.height());
  } else {
    AltWidth = std::max(kMinAltBox, ObjWidth);
    AltHeight = std::max(kMinAltBox, ObjHeight);
  }
  ImageWidth = AltWidth;
  ImageHeight = AltHeight;
}

void TImageObj::DrawLogic(TSectionList* SectionList, QPainter* Canvas, TFontObjBase* FO, int AvailableWidth,
                          int AvailableHeight) {
  // The document passed in wins over the one the object was made in.
  TSectionList* root = SectionList ? SectionList : ParentSectionList;
  const bool showImages = root == nullptr || root->ShowImages;
  if (showImages && Image == nullptr && root) ObtainPicture(*root);
  if (showImages && Image == nullptr) {  // no document to ask
    Image = BrokenImageBitmap();
    Mask = BrokenImageMask();
    Transparent = LLCorner;
  }
  // With images switched off the delayed placeholder is measured instead, and no picture is
  // fetched.
  TObject* picture = showImages ? Image : DelayedImageBitmap();

  int w = 0;
  int h = 0;
  // A picture of no known kind raises in the size queries and is measured as 0 x 0.
  try {
    w = GetAnyImageWidth(picture);
    h = GetAnyImageHeight(picture);
  } catch (...) {
  }
  const bool placeholder = Image == BrokenImageBitmap() || picture == DelayedImageBitmap();
  // Percent sizes depend on the available space and are recomputed on every layout.
  if (!ImageKnown || PercentWidth || PercentHeight) ComputeSize(AvailableWidth, AvailableHeight, w, h, placeholder);
  SizeAltBox(Canvas, !showImages || placeholder);
  // A linked image gets at least a 1-pixel border unless BORDER=0 was given.
  if (!NoBorder && HasLinkUrl(FO)) BorderSize = std::max(1, BorderSize);
  if (BorderSize > 0) {
    // The border counts on both sides: a 100 x 50 picture with border 2 takes 104 x 54.
    ImageWidth += 2 * BorderSize;
    ImageHeight += 2 * BorderSize;
  }
}

// ---- Painting ------------------------------------------------------------------------------

int TImageObj::BoxTop(int TopY, int YBaseline, int Middle, int Height) const {
  // A float hangs from the top the layout gave it, whatever its vertical alignment.
  if (HorzAlign == ALeft || HorzAlign == ARight) return TopY + VSpaceT;
  // Top alignment hangs from the line top, middle uses the centre Draw computed, and the rest sit
  // on the baseline with VSpaceB below.
  switch (VertAlign) {
    case ANone:
    case ATop:
      return TopY + VSpaceT;
    case AMiddle:
      return Middle;
    default:  // ABaseline, ABottom, and the styles' sub, super and justify
      return YBaseline - Height - VSpaceB;
  }
}

void TImageObj::Draw(QPainter* Canvas, int X, int TopY, int YBaseline, TFontObj* FO) {
  TSectionList* root = ParentSectionList;
  if (Canvas == nullptr || root == nullptr) return;
  const bool showImages = root->ShowImages;
  TObject* picture = showImages ? Image : DelayedImageBitmap();
  // A mask is used only with a TBitmap picture, and only while images are shown.
  TBitmap* mask = showImages && dynamic_cast<TBitmap*>(Image) ? Mask : nullptr;
  const bool placeholder = !showImages || IsPlaceholder(picture);

  Canvas->save();
  Canvas->setBrush(Qt::NoBrush);
  Canvas->setFont(AltFont());

  // Positions arrive in document coordinates; subtracting YOff gives the screen position.
  const int yOff = root->YOff;
  const int topY = TopY - yOff;
  const int yBase = YBaseline - yOff;
  const int descent = FO ? FO->Descent : 0;
  const int tmHeight = FO ? FO->tmHeight : 0;
  // Centres the box with its spacing on the middle of the font's text: yBase + descent - tmHeight
  // / 2 is the text centre.
  const int middle = yBase + descent - tmHeight / 2 - (ImageHeight + VSpaceB - VSpaceT) / 2;
  DrawXX = X;
  DrawYY = BoxTop(topY, yBase, middle, ImageHeight);
  // DrawXX and DrawYY mark the picture's top-left inside the border.
  if (BorderSize > 0) {
    DrawXX += BorderSize;
    DrawYY += BorderSize;
  }
  const int b = placeholder ? kPlaceholderOffset : 0;
  // The placeholder icon sits 4 pixels in and is left out when the alternate box is under 24
  // pixels in either direction.
  if (!(placeholder && (AltWidth < kMinAltBox || AltHeight < kMinAltBox))) {
    DoDraw(Canvas, DrawXX + b, DrawYY + b, picture, mask);
  }
  const int drawYScreen = DrawYY;
  // DrawYY is kept in document coordinates; the screen value saved above serves the alternate
  // text.
  DrawYY += yOff;

  const QColor fontColor = ToQColor(FO && FO->TheFont ? FO->TheFont->Color : kBlack);
  // Without a border a placeholder gets its alternate text right of the icon and a sunken
  // one-pixel bevel around the alternate box.
  if (placeholder && BorderSize <= 0) {
    const int top = BoxTop(topY, yBase, middle, AltHeight);
    Canvas->setPen(fontColor);
    if (!FAltW.empty()) DrawWrappedText(*Canvas, X + kAltTextLeft, top + b, X + AltWidth - 2, top + AltHeight - 1, FAltW);
    DrawBevelFrame(root, *Canvas, X, top, X + AltWidth, top + AltHeight, 1, false);
  }
  const int frameTop = BoxTop(topY, yBase, middle, ImageHeight);
  const QRect frame(X, frameTop, ImageWidth, ImageHeight);
  if (BorderSize > 0) {
    Canvas->setPen(fontColor);
    if (placeholder && !FAltW.empty()) {
      DrawWrappedText(*Canvas, DrawXX + kAltTextLeft, drawYScreen + b, DrawXX + AltWidth - 2,
                      drawYScreen + AltHeight - 1, FAltW);
    }
    // The pen lies inside the frame.
    const int bs = std::min(BorderSize, std::min(ImageWidth, ImageHeight) / 2 + 1);
    Canvas->fillRect(QRect(frame.left(), frame.top(), frame.width(), bs), fontColor);
    Canvas->fillRect(QRect(frame.left(), frame.top() + frame.height() - bs, frame.width(), bs), fontColor);
    Canvas->fillRect(QRect(frame.left(), frame.top(), bs, frame.height()), fontColor);
    Canvas->fillRect(QRect(frame.left() + frame.width() - bs, frame.top(), bs, frame.height()), fontColor);
  }
  DrawFocusOrLink(*Canvas, frame, FO);
  Canvas->restore();
}

void TImageObj::DrawFocusOrLink(QPainter& Canvas, const QRect& R, TFontObj* FO) {
  TSectionList* root = ParentSectionList;
  // In a document that is a copy no focus frame is drawn.
  if (root->IsCopy) {
    // A printed link is reported where it lies on the page.
    if (root->LinkDrawnEvent && HasLinkUrl(FO))
      root->LinkDrawnEvent(root->TheOwner, root->LinkPage, FO->UrlTarget->URL, FO->UrlTarget->Target, R);
    return;
  }
  // The image button that has the keyboard focus is framed.
  if (MyFormControl && MyFormControl->Active && root->TheOwner && root->TheOwner->ShowFocusRect())
    DrawFocusRect(Canvas, R);
}

void TImageObj::DoDraw(QPainter* Canvas, int XX, int Y, TObject* ddImage, TBitmap* ddMask) {
  TSectionList* root = ParentSectionList;
  if (Canvas == nullptr || ddImage == nullptr || root == nullptr) return;
  if (auto* gp = dynamic_cast<TGpImage*>(ddImage)) {
    try {
      // On screen a GDI+ image is stretched as it is; when printing with backgrounds, or when
      // positioned, it is drawn under the print scale; otherwise it is flattened onto white.
      if (!root->Printing) {
        StretchDrawGpImage(*Canvas, *gp, XX, Y, ObjWidth, ObjHeight);
      } else if (root->PrintBackground || Positioning != posStatic) {
        StretchDrawGpImageScaled(*Canvas, *gp, XX, Y, ObjWidth, ObjHeight, root->ScaleX, root->ScaleY);
      } else {
        DrawGpImageOnBackground(*Canvas, *gp, kWhite, XX, Y, ObjWidth, ObjHeight);
      }
    } catch (...) {
    }
    return;
  }
  auto* gif = dynamic_cast<TGIFImage*>(ddImage);
  // On screen a GIF draws its own current frame; in a copied document its masked frame bitmap is
  // drawn below like a plain picture.
  if (gif && !root->IsCopy) {
    gif->ShowIt = true;
    gif->SetVisible(true);
    gif->Draw(*Canvas, XX, Y, ObjWidth, ObjHeight);
    return;
  }
  try {
    const QImage* bitmap = dynamic_cast<QImage*>(ddImage);
    const QImage* mask = ddMask;
    if (gif) {
      bitmap = gif->GetMaskedBitmap();
      mask = gif->GetMask();
      // A GIF that has a mask is drawn transparent.
      if (mask) Transparent = TrGif;
    }
    if (bitmap == nullptr || bitmap->isNull()) return;
    // Placeholders are drawn at their own size, other pictures at the object's size.
    const bool ownSize = IsPlaceholder(ddImage);
    const int w = ownSize ? bitmap->width() : ObjWidth;
    const int h = ownSize ? bitmap->height() : ObjHeight;
    // Transparent drawing needs a mask, and either a transparency mode or the broken placeholder.
    const bool transparent = (Transparent != NotTransp || ddImage == BrokenImageBitmap()) && mask != nullptr;
    // A copy clips to the mask's opaque region; the screen blends with the mask as alpha.
    if (root->IsCopy) {
      if (transparent) {
        DrawMaskedBitmap(*Canvas, XX, Y, w, h, *bitmap, *mask, 0, bitmap->height());
      } else {
        StretchDrawDib(*Canvas, XX, Y, w, h, bitmap);
      }
    } else if (transparent) {
      DrawTransparentBitmap(*Canvas, *bitmap, *mask, XX, Y, w, h);
    } else if (ownSize) {
      Canvas->drawImage(XX, Y, *bitmap);
    } else {
      Canvas->save();
      Canvas->setRenderHint(QPainter::SmoothPixmapTransform, false);
      Canvas->drawImage(QRect(XX, Y, ObjWidth, ObjHeight), *bitmap);
      Canvas->restore();
    }
  } catch (...) {
  }
}

QImage* TImageObj::GetBitmap() {
  // The broken placeholder has no bitmap to give.
  if (Image == BrokenImageBitmap()) return nullptr;
  if (auto* gif = dynamic_cast<TGIFImage*>(Image)) return gif->GetBitmap();
  // The first result is kept in FBitmap and returned on every later call.
  if (FBitmap) return FBitmap.get();
  if (auto* bitmap = dynamic_cast<TBitmap*>(Image)) {
    FBitmap = std::make_unique<QImage>(*bitmap);
    // On 8-bit screens a copy not already indexed is reduced in colours; if the reduction gives
    // nothing the full-colour copy stays.
    if (ScreenColorBits == 8 && FBitmap->format() != QImage::Format_Indexed8) {
      std::unique_ptr<QImage> reduced = ReduceBitmapColors(FBitmap.get());
      if (reduced) FBitmap = std::move(reduced);
    }
    return FBitmap.get();
  }
  if (auto* gp = dynamic_cast<TGpBitmap*>(Image)) {
    FBitmap = gp->GetTBitmap();
    return FBitmap.get();
  }
  return nullptr;
}

void TImageObj::SetHover(HoverType Value) {
  auto* gif = dynamic_cast<TGIFImage*>(Image);
  // Acts only for hover GIF images, and only when the state changes.
  if (Value == FHover || !FHoverImage || gif == nullptr) return;
  TSectionList* root = ParentSectionList;
  if (Value != hvOff) {
    // Two frames: frame 2 on hover. Three: frame 3 while pressed, otherwise frame 2. Any other
    // count animates and joins the animation list once.
    switch (gif->NumFrames()) {
      case 2:
        gif->SetCurrentFrame(2);
        break;
      case 3:
        gif->SetCurrentFrame(Value == hvOverDown ? 3 : 2);
        break;
      default:
        gif->SetAnimate(true);
        if (root && root->AGifList && root->AGifList->IndexOf(gif) < 0) root->AGifList->Add(gif);
        break;
    }
  } else {
    // Off: the animation stops, an image of up to three frames returns to frame 1, and it leaves
    // the animation list.
    gif->SetAnimate(false);
    if (gif->NumFrames() <= 3) gif->SetCurrentFrame(1);
    if (root && root->AGifList) root->AGifList->Remove(gif);
  }
  FHover = Value;
  // The panel is repainted to show the new frame.
  if (root && root->PPanel) root->PPanel->update();
}

// ---- Hit tests -----------------------------------------------------------------------------

bool TImageObj::PtInPicture(int X, int Y, int& IX, int& IY) const {
  // Offsets from the picture's top-left, with the border excluded. Example: DrawXX 10, ImageWidth
  // 104 and border 2 give a hit for X 10..109 with IX 0..99.
  IX = X - DrawXX;
  IY = Y - DrawYY;
  return IX >= 0 && IX < ImageWidth - 2 * BorderSize && IY >= 0 && IY < ImageHeight - 2 * BorderSize;
}

bool PtInImage(const TImageObjList& List, int X, int Y, int& IX, int& IY, int& Posn, bool& AMap, bool& UMap,
               TMapItem*& MapItem, TImageObj*& ImageObj) {
  // The first image in list order that contains the point wins.
  for (int i = 0; i < List.Count(); ++i) {
    auto* image = dynamic_cast<TImageObj*>(List.Items(i));
    if (image == nullptr || !image->PtInPicture(X, Y, IX, IY)) continue;
    AMap = image->IsMap;
    Posn = image->Pos;
    ImageObj = image;
    UMap = false;
    TSectionList* root = image->ParentSectionList;
    // Map names are upper-cased and compared with the stored name; MapItem stays as it was when no
    // map matches.
    if (image->UseMap && root && root->MapList) {
      for (int m = 0; m < root->MapList->Count(); ++m) {
        auto* map = static_cast<TMapItem*>(static_cast<TObject*>(root->MapList->Get(m)));
        if (HtUpperCase(map->MapName) == image->MapName) {
          MapItem = map;
          UMap = true;
          break;
        }
      }
    }
    return true;
  }
  return false;
}

bool PtInObject(const TImageObjList& List, int X, int Y, TObject*& Obj, int& IX, int& IY) {
  for (int i = 0; i < List.Count(); ++i) {
    auto* image = dynamic_cast<TImageObj*>(List.Items(i));
    if (image == nullptr || !image->PtInPicture(X, Y, IX, IY)) continue;
    Obj = image;
    return true;
  }
  return false;
}

void CopyFloatingObjects(TSectionBaseList* AMasterList, const TImageObjList& Source, TImageObjList& Dest) {
  for (int i = 0; i < Source.Count(); ++i) {
    // Images and panels are copied into Dest, which takes the new objects; other kinds are
    // skipped.
    if (auto* image = dynamic_cast<TImageObj*>(Source.Items(i))) {
      Dest.Add(static_cast<TObject*>(TImageObj::CreateCopy(AMasterList, *image).release()));
    } else if (auto* panel = dynamic_cast<TPanelObj*>(Source.Items(i))) {
      Dest.Add(static_cast<TObject*>(TPanelObj::CreateCopy(AMasterList, *panel).release()));
    }
  }
}

// ---- TDrawList -----------------------------------------------------------------------------

void TDrawList::AddImage(TImageObj* Obj, QPainter* Canvas, int X, int TopY, int YBaseline, TFontObj* FO) {
  // Records the arguments of a Draw call so that DrawImages can draw the image later, in the order
  // added.
  auto rec = std::make_unique<TImageRec>();
  rec->AObj = Obj;
  rec->ACanvas = Canvas;
  rec->AX = X;
  rec->AY = TopY;
  rec->AYBaseline = YBaseline;
  rec->AFO = FO;
  Add(static_cast<TObject*>(rec.release()));
}

void TDrawList::DrawImages() {
  for (int i = 0; i < Count(); ++i) {
    auto* rec = static_cast<TImageRec*>(static_cast<TObject*>(Get(i)));
    rec->AObj->Draw(rec->ACanvas, rec->AX, rec->AY, rec->AYBaseline, rec->AFO);
  }
}

// ---- Bevels --------------------------------------------------------------------------------

void PickBevelColors(TSectionList* Document, QPainter* Canvas, TColor& Light, TColor& Dark) {
  const bool printing = Document && Document->Printing;
  const TColor background = Document ? Document->BackGround : kWhite;
  // Printing, a white background, or the system window colour when it resolves to white count as a
  // light background.
  const bool lightBackground = printing || (background & 0xFFFFFF) == 0xFFFFFF ||
                               (background == clWindow && ColorToRGB(clWindow) == kWhite);
  // Mono black printing on a one-bit device draws every side black.
  const bool mono = printing && Document->PrintMonoBlack && Canvas && Canvas->device() &&
                    Canvas->device()->depth() == 1;
  if (mono) {
    Light = Dark = kBlack;
    return;
  }
  Dark = clBtnShadow;
  // On a light background silver replaces the highlight colour for the light sides.
  Light = lightBackground ? clSilver : clBtnHighlight;
}

TPackedBorderStyles PackBorderStyles(BorderStyleType Left, BorderStyleType Top, BorderStyleType Right,
                                     BorderStyleType Bottom) {
  // One byte per side, left lowest: left 1, top 2, right 3 and bottom 4 pack to 0x04030201.
  return static_cast<std::uint32_t>(Left) | (static_cast<std::uint32_t>(Top) << 8) |
         (static_cast<std::uint32_t>(Right) << 16) | (static_cast<std::uint32_t>(Bottom) << 24);
}

TSideColors MakeSideColors(TColor Left, TColor Top, TColor Right, TColor Bottom) { return {Left, Top, Right, Bottom}; }

TSideColors BevelSideColors(TColor Light, TColor Dark, bool Raised) {
  // Raised lights the left and top sides; sunken lights the right and bottom.
  return Raised ? MakeSideColors(Light, Light, Dark, Dark) : MakeSideColors(Dark, Dark, Light, Light);
}

TSideColors DocumentBevelColors(TSectionList* Document, QPainter* Canvas, bool Raised) {
  TColor light = 0;
  TColor dark = 0;
  PickBevelColors(Document, Canvas, light, dark);
  return BevelSideColors(light, dark, Raised);
}

void DrawFrameBorder(QPainter& Canvas, const QRect& Outer, const QRect& Inner, TPackedBorderStyles Styles,
                     const TSideColors& Colors) {
  // Unpacked in the same byte order PackBorderStyles uses.
  const TBorderStyles styles = {static_cast<BorderStyleType>(Styles & 0xFF),
                                static_cast<BorderStyleType>((Styles >> 8) & 0xFF),
                                static_cast<BorderStyleType>((Styles >> 16) & 0xFF),
                                static_cast<BorderStyleType>((Styles >> 24) & 0xFF)};
  DrawCssBorder(Canvas, Outer, Inner, Colors, styles, kNoColor, false);
}

void DrawBevelFrame(TSectionList* Document, QPainter& Canvas, int Left, int Top, int Right, int Bottom, int Width,
                    bool Raised) {
  const QRect outer(Left, Top, Right - Left, Bottom - Top);
  // Example: (0, 0, 100, 30) with width 1 gives the inner rectangle at (1, 1), 98 x 28.
  const QRect inner(Left + Width, Top + Width, Right - Left - 2 * Width, Bottom - Top - 2 * Width);
  DrawFrameBorder(Canvas, outer, inner, PackBorderStyles(bssSolid, bssSolid, bssSolid, bssSolid),
                  DocumentBevelColors(Document, &Canvas, Raised));
}
