/*
 * Builds, sizes and paints the panels of running text. The constructor reads the element's
 * attributes through ReadAttributes and parks a ThvPanel off screen. It then lets the host's
 * create event size the panel and registers the object in the master list's PanelList; the
 * destructor undoes both. DrawLogic turns the specified, percentage or natural size into
 * ImageWidth and ImageHeight and resizes the live control. CreateCopy makes a printing object
 * whose Draw either has the host paint the source panel into a bitmap or draws a framed box with
 * the alternate text.
 */
#include "html/model/panels.h"

#include <QPalette>

#include <algorithm>
#include <cstdlib>

#include "html/model/borders.h"
#include "html/model/htmlsubs.h"
#include "html/model/imagedraw.h"
#include "html/model/sectionlist.h"
#include "platform/rtl.h"

namespace {

// ColorToRGB keeps red in the low byte, green above it and blue above that; e.g. 0x336699 gives
// red 0x99, green 0x66, blue 0x33.
QColor ToQColor(TColor C) {
  const TColor rgb = ColorToRGB(C);
  return QColor(static_cast<int>(rgb & 0xFF), static_cast<int>((rgb >> 8) & 0xFF), static_cast<int>((rgb >> 16) & 0xFF));
}

// What the create event is told.
struct PanelNames {
  UString Name, Type, Src;
};

// Walks every attribute once, so a later duplicate overwrites an earlier one. A value counts as a
// percentage when its text holds a '%'. HSpace is written only when an HSPACE attribute is
// present, so the caller can tell its absence from its starting value.
PanelNames ReadAttributes(TPanelObj& Obj, ThvPanel& Panel, const TAttributeList& L, int& HSpace) {
  PanelNames names;
  for (int i = 0; i < L.Count(); ++i) {
    const TAttribute* a = L.Items(i);
    const bool percent = a->Name.find(u'%') != UString::npos;
    switch (a->Which) {
      case NameSy:
        names.Name = a->Name;
        Panel.setObjectName(QString::fromStdU16String(a->Name));
        break;
      case SrcSy:
        names.Src = a->Name;
        break;
      case TypeSy:
        names.Type = a->Name;
        break;
      case AltSy:
        Obj.SetAlt(a->CodePage, a->Name);
        Obj.ImageTitle = Obj.FAltW;
        break;
      case AlignSy: {
        // Matched without regard to case; TOP and MIDDLE set the vertical alignment, LEFT and
        // RIGHT the horizontal one, and any other value leaves the constructor's defaults.
        const UString s = UpperCase(a->Name);
        if (s == u"TOP") {
          Obj.VertAlign = ATop;
        } else if (s == u"MIDDLE" || s == u"ABSMIDDLE") {
          Obj.VertAlign = AMiddle;
        } else if (s == u"LEFT") {
          Obj.HorzAlign = ALeft;
        } else if (s == u"RIGHT") {
          Obj.HorzAlign = ARight;
        }
        break;
      }
      case WidthSy:
        if (percent) {
          // A percentage width is clamped to 1..100, e.g. 150% gives 100 and 0% gives 1; the
          // control is not resized because the width depends on the layout.
          Obj.SpecWidth = std::max(1, std::min(a->Value, 100));
          Obj.PercentWidth = true;
        } else {
          // The pixel width is kept as given, but the control is never sized below 0.
          Obj.SpecWidth = a->Value;
          Panel.resize(std::max(0, a->Value), Panel.height());
        }
        break;
      case HeightSy:
        if (percent) {
          // A percentage height outside 1..100 is dropped, not clamped, unlike the width.
          if (a->Value >= 1 && a->Value <= 100) {
            Obj.SpecHeight = a->Value;
            Obj.PercentHeight = true;
          }
        } else {
          // A pixel height is at least 1 and also sizes the control.
          Obj.SpecHeight = std::max(1, a->Value);
          Panel.resize(Panel.width(), Obj.SpecHeight);
        }
        break;
      case HSpaceSy:
        // Spacing is the absolute value capped at 40 pixels, e.g. -55 gives 40 and -12 gives 12.
        HSpace = std::min(40, std::abs(a->Value));
        break;
      case VSpaceSy:
        Obj.VSpaceT = std::min(40, std::abs(a->Value));
        break;
      default:
        break;
    }
  }
  return names;
}

}  // namespace

// ---- ThvPanel ------------------------------------------------------------------------------

ThvPanel::ThvPanel(QWidget* Parent) : QFrame(Parent) {
  // The auto-filled background paints the whole control with the Window colour that SetColor puts
  // in the palette.
  setFrameStyle(QFrame::Box | QFrame::Plain);
  setLineWidth(1);
  setAutoFillBackground(true);
  SetColor(0xFFFFFF);
}

void ThvPanel::SetVisible(bool Value) {
  // FVisible is the viewer's own flag, which Draw reads; the widget call is skipped when nothing
  // changes.
  if (Value == FVisible) return;
  FVisible = Value;
  setVisible(Value);
}

void ThvPanel::SetColor(TColor Value) {
  FColor = Value;
  // Keeps FColor and the palette's Window role in step.
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, ToQColor(Value));
  setPalette(palette);
}

// ---- TPanelObj -----------------------------------------------------------------------------

TPanelObj::TPanelObj(TSectionList* AMasterList, int Position, TAttributeList* L, TCellBasic*, bool ObjectTag)
    : FMasterList(AMasterList) {
  Pos = Position;
  // Parented to the master list's paint panel when there is one, and placed at -4000,-4000 so it
  // stays out of view until a paint places it.
  Panel = new ThvPanel(AMasterList ? AMasterList->PPanel : nullptr);
  Panel->setGeometry(-4000, -4000, 30, 20);
  VertAlign = ABottom;
  HorzAlign = ANone;
  // -1 marks that no HSPACE was read.
  int hSpace = -1;
  PanelNames names;
  if (L != nullptr) names = ReadAttributes(*this, *Panel, *L, hSpace);
  if (hSpace >= 0) {
    HSpaceL = HSpaceR = hSpace;
  } else {
    // Without HSPACE a left or right floating panel gets 3 pixels on each side, an inline one
    // none.
    HSpaceL = HSpaceR = (HorzAlign == ALeft || HorzAlign == ARight) ? 3 : 0;
  }
  // The vertical spacing is the same above and below.
  VSpaceB = VSpaceT;
  // The host's handler may resize the control; an <object> does not raise the event here.
  if (!ObjectTag && AMasterList && AMasterList->PanelCreateEvent) {
    AMasterList->PanelCreateEvent(AMasterList->TheOwner, names.Name, names.Type, names.Src, Panel);
  }
  // The size the handler left becomes the natural size that DrawLogic scales from; QPointer reads
  // as null if the host deleted the control.
  if (Panel) {
    SetWidth = Panel->width();
    SetHeight = Panel->height();
  }
  if (AMasterList && AMasterList->PanelList) AMasterList->PanelList->Add(static_cast<TObject*>(this));
}

std::unique_ptr<TPanelObj> TPanelObj::CreateCopy(TSectionBaseList* AMasterList, const TPanelObj& T) {
  // The private default constructor leaves FMasterList null, so the copy's destructor raises no
  // event and touches no list.
  std::unique_ptr<TPanelObj> obj(new TPanelObj());
  obj->TFloatingObj::CreateCopy(T);
  // Never shown: it only carries the bounds, visibility and colour for printing.
  obj->Panel = new ThvPanel(nullptr);
  if (T.Panel) {
    obj->Panel->setGeometry(T.Panel->geometry());
    obj->Panel->FVisible = T.Panel->FVisible;
    obj->Panel->SetColor(T.Panel->GetColor());
  }
  obj->SpecWidth = T.SpecWidth;
  obj->PercentWidth = T.PercentWidth;
  obj->SpecHeight = T.SpecHeight;
  obj->PercentHeight = T.PercentHeight;
  obj->SetHeight = T.SetHeight;
  obj->SetWidth = T.SetWidth;
  // The source's panel is reached through a QPointer, so a freed source panel reads as null in
  // Draw.
  obj->OPanel = T.Panel;
  if (T.FMasterList) {
    obj->OSender = T.FMasterList->TheOwner;
    obj->PanelPrintEvent = T.FMasterList->PanelPrintEvent;
  }
  obj->IsCopy = true;
  static_cast<void>(AMasterList);
  return obj;
}

// Deleting through data() frees nothing when Qt already freed the panel along with its parent.
TPanelObj::~TPanelObj() {
  if (FMasterList) {
    if (FMasterList->PanelDestroyEvent && Panel) FMasterList->PanelDestroyEvent(FMasterList->TheOwner, Panel);
    if (FMasterList->PanelList) FMasterList->PanelList->Remove(static_cast<TObject*>(this));
  }
  delete Panel.data();
}

void TPanelObj::DrawLogic(TSectionList*, QPainter*, TFontObjBase*, int AvailableWidth, int AvailableHeight) {
  // A fixed size is computed once and cached through ImageKnown; percentage sizes are recomputed
  // on every call because the available space can change.
  if (ImageKnown && !PercentWidth && !PercentHeight) return;
  if (PercentWidth) {
    // e.g. AvailableWidth 600 at 50% gives 300; with no height the natural shape is kept, so
    // SetWidth 200 and SetHeight 100 give a height of 150.
    ImageWidth = MulDiv(AvailableWidth, SpecWidth, 100);
    if (SpecHeight == 0) {
      ImageHeight = MulDiv(ImageWidth, SetHeight, SetWidth);
    } else if (PercentHeight) {
      ImageHeight = MulDiv(AvailableHeight, SpecHeight, 100);
    } else {
      ImageHeight = SpecHeight;
    }
  } else if (PercentHeight) {
    ImageHeight = MulDiv(AvailableHeight, SpecHeight, 100);
    ImageWidth = SpecWidth != 0 ? SpecWidth : MulDiv(ImageHeight, SetWidth, SetHeight);
  } else {
    // Both given sizes win; a single one is scaled by the natural proportions, and none falls back
    // to the natural size.
    if (SpecWidth != 0 && SpecHeight != 0) {
      ImageWidth = SpecWidth;
      ImageHeight = SpecHeight;
    } else if (SpecHeight != 0) {
      ImageHeight = SpecHeight;
      ImageWidth = MulDiv(SpecHeight, SetWidth, SetHeight);
    } else if (SpecWidth != 0) {
      ImageWidth = SpecWidth;
      ImageHeight = MulDiv(SpecWidth, SetHeight, SetWidth);
    } else {
      ImageHeight = SetHeight;
      ImageWidth = SetWidth;
    }
    ImageKnown = true;
  }
  // A panel the host left without size makes MulDiv answer -1.
  ImageWidth = std::max(0, ImageWidth);
  ImageHeight = std::max(0, ImageHeight);
  // Only a live panel is resized, and only to a positive size; a printing copy's control keeps the
  // source's bounds.
  if (!IsCopy && Panel && ImageWidth > 0 && ImageHeight > 0) Panel->resize(ImageWidth, ImageHeight);
}

void TPanelObj::Draw(QPainter* ACanvas, int X1, int Y1) {
  if (ACanvas == nullptr || !Panel || !Panel->FVisible) return;
  // The source panel is briefly resized to the printed size so that the host paints at that size,
  // and is restored afterwards, even when the event throws.
  if (PanelPrintEvent && OPanel) {
    if (ImageWidth <= 0 || ImageHeight <= 0) return;
    QImage bitmap(ImageWidth, ImageHeight, QImage::Format_RGB32);
    if (bitmap.isNull()) return;
    bitmap.fill(Qt::white);
    const QSize oldSize = OPanel->size();
    OPanel->resize(ImageWidth, ImageHeight);
    try {
      PanelPrintEvent(OSender, OPanel, bitmap);
      StretchDrawDib(*ACanvas, X1, Y1, ImageWidth, ImageHeight, &bitmap);
    } catch (...) {
      if (OPanel) OPanel->resize(oldSize);
      throw;
    }
    if (OPanel) OPanel->resize(oldSize);
    return;
  }
  // Without a print event, the object paints a rectangle in the panel colour with a cosmetic black
  // outline and the alternate text inset by 5 pixels; the painter state is restored even on an
  // exception.
  ACanvas->save();
  try {
    ACanvas->setPen(QPen(Qt::black, 0));
    ACanvas->setBrush(ToQColor(Panel->GetColor()));
    ACanvas->drawRect(X1, Y1, ImageWidth - 1, ImageHeight - 1);
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(8);
    ACanvas->setFont(font);
    if (!FAltW.empty()) DrawWrappedText(*ACanvas, X1 + 5, Y1 + 5, X1 + ImageWidth - 5, Y1 + ImageHeight - 5, FAltW);
  } catch (...) {
    ACanvas->restore();
    throw;
  }
  ACanvas->restore();
}
