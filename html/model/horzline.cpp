/*
 * Builds and paints the rule of an <hr> and the break of a <page>. THorzLine reads its tag's
 * attributes first and then lets the element's style override colour and alignment. DrawLogic
 * fixes the rule's place and width in the layout, and Draw1 paints it at the scrolled position.
 * THRBlock::FindWidth turns the rule's alignment into extra left margin and copies a style height
 * into the rule's thickness. TPage acts only while printing, where it pulls the root's PageBottom
 * up to its own place.
 */
#include "html/model/horzline.h"

#include <algorithm>

#include "html/model/borders.h"
#include "html/model/floatindent.h"
#include "html/model/htmlsubs.h"
#include "html/model/sectionlist.h"
#include "platform/rtl.h"

namespace {

constexpr TColor kBlack = 0x000000;
constexpr TColor clWindow = 0xFF000005;
constexpr TColor clBtnShadow = 0xFF000010;
constexpr TColor clBtnHighlight = 0xFF000014;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor kPaletteRelative = 0x02000000;

// Red is read from the lowest byte of the resolved colour, green from the next and blue from the
// third, so a resolved 0x0000FF becomes QColor(255, 0, 0).
QColor ToQColor(TColor C) {
  const TColor rgb = ColorToRGB(C);
  return QColor(static_cast<int>(rgb & 0xFF), static_cast<int>((rgb >> 8) & 0xFF), static_cast<int>((rgb >> 16) & 0xFF));
}

void ReadAttributes(THorzLine& Line, const TAttributeList& L, TProperties& Prop) {
  for (int i = 0; i < L.Count(); ++i) {
    const TAttribute* a = L.Items(i);
    switch (a->Which) {
      // Only "left" and "right" change the alignment, compared in lower case; any other value
      // keeps the current one.
      case AlignSy: {
        const UString s = LowerCase(a->Name);
        if (s == u"left") {
          Line.Align = Left;
        } else if (s == u"right") {
          Line.Align = Right;
        }
        break;
      }
      case WidthSy:
        if (a->Value > 0) {
          // A value without a percent sign is taken as pixels; a percentage is kept only up to 100
          // and rebuilt from the number, so "50%" gives the text "50%" while "150%" is dropped.
          if (a->Name.find(u'%') == UString::npos) {
            Prop.Assign(TPropValue(a->Value), Width);
          } else if (a->Value <= 100) {
            Prop.Assign(TPropValue(IntToStr(a->Value) + u"%"), Width);
          }
        }
        break;
      case SizeSy:
        // A thickness outside 1 to 20 is ignored and the default of 2 stays.
        if (a->Value >= 1 && a->Value <= 20) Line.VSize = a->Value;
        break;
      case ColorSy: {
        TColor c = 0;
        if (ParseCssColor(a->Name, false, c)) {
          Line.Color = c;
          Prop.Assign(TPropValue::FromColor(c), Color);
        }
        break;
      }
      // Any NOSHADE attribute counts, whatever its value.
      case NoShadeSy:
        Line.NoShade = true;
        break;
      default:
        break;
    }
  }
}

// The colours of the groove: a light one for the lower and right edges, a dark one for the
// upper and left edges.
void GrooveColors(const TSectionList& Root, bool Plain, TColor& Light, TColor& Dark) {
  if (Plain) {
    Light = Dark = kBlack;
    return;
  }
  // The background counts as light while printing, when all three channels of its low 24 bits are
  // full, or when it is the window colour and that resolves to white; then the light edge is
  // silver instead of the button highlight colour.
  const bool lightBackground = Root.Printing || (Root.BackGround & 0xFFFFFF) == 0xFFFFFF ||
                               (Root.BackGround == clWindow && ColorToRGB(clWindow) == 0xFFFFFF);
  Light = lightBackground ? clSilver : clBtnHighlight;
  Dark = clBtnShadow;
}

}  // namespace

THorzLine::THorzLine(TSectionList* AMasterList, TAttributeList* L, TProperties& Prop)
    : TSectionSubsBase(AMasterList, Prop) {
  SetParent(AMasterList);
  // Attributes are read before the style is consulted, so a foreground colour or text-align set in
  // the element's style wins over COLOR and ALIGN.
  if (L != nullptr) ReadAttributes(*this, *L, Prop);
  // The height is always written from VSize, so SIZE, or the default 2, becomes the element's
  // height.
  Prop.Assign(TPropValue(VSize), Height);
  const TColor styleColor = Prop.GetOriginalForegroundColor();
  if (styleColor != clNone) Color = styleColor;
  // Only a text-align the element's style set itself is used; values other than left, right and
  // center leave Align as the attributes made it.
  if (Prop.Originals[TextAlign] && Prop.Props[TextAlign].IsText()) {
    const UString s = Prop.Props[TextAlign].Text();
    if (s == u"left") {
      Align = Left;
    } else if (s == u"right") {
      Align = Right;
    } else if (s == u"center") {
      Align = Centered;
    }
  }
}

THorzLine::THorzLine(TSectionList* AMasterList, const THorzLine& T)
    : TSectionSubsBase(AMasterList, T), VSize(T.VSize), Color(T.Color), Align(T.Align), NoShade(T.NoShade) {
  SetParent(AMasterList);
}

std::unique_ptr<TSectionBase> THorzLine::CreateCopy(TSectionBaseList* AMasterList) const {
  return std::unique_ptr<TSectionBase>(new THorzLine(static_cast<TSectionList*>(AMasterList), *this));
}

void THorzLine::CopyToClipboard() {
  TSectionList* root = GetParentSectionList();
  if (root && root->CB) root->CB->AddTextCR(u"", 0);
}

int THorzLine::DrawLogic(QPainter*, int X, int Y, int, int, int AWidth, int, int, TIndentManager* IMgr,
                         int& MaxWidth, int& Curs) {
  YDraw = ContentTop = DrawTop = Y;
  StartCurs = Curs;
  // With an indent manager the left edge is the larger of its left indent and X, and the width
  // reaches the smaller of its right side and X + AWidth: for X = 10, AWidth = 500, left indent 40
  // and right side 480, Indent is 40 and Width is min(440, 470) = 440.
  const int left = IMgr ? IMgr->LeftIndent(Y) : X;
  Indent = std::max(left, X);
  const int right = IMgr ? IMgr->RightSide(Y) : X + AWidth;
  Width = std::min(right - Indent, X + AWidth - Indent);
  MaxWidth = Width;
  // The rule's height is its thickness alone, which is also the height returned.
  SectionHeight = DrawHeight = VSize;
  ContentBot = DrawBot = Y + VSize;
  return VSize;
}

int THorzLine::Draw1(QPainter* Canvas, const QRect& ARect, TIndentManager* IMgr, int X, int XRef, int YRef) {
  const int result = TSectionSubsBase::Draw1(Canvas, ARect, IMgr, X, XRef, YRef);
  TSectionList* root = GetParentSectionList();
  if (Canvas == nullptr || root == nullptr) return result;
  // YDraw is a document position; subtracting the root's scroll offset YOff gives the canvas row.
  // A rule wholly above or below ARect is skipped, after the base class has drawn.
  const int y = YDraw - root->YOff;
  if (y + SectionHeight < ARect.top() || y >= ARect.top() + ARect.height()) return result;
  // While printing, a rule starting at or below the page's bottom belongs to a later page.
  if (root->Printing && YDraw >= root->PageBottom) return result;
  // x2 is the inclusive right column, so the rule covers exactly Width pixels.
  const int x2 = X + Width - 1;
  Canvas->save();
  if (Color == clNone) {
    const bool mono = root->Printing && Canvas->device() && Canvas->device()->depth() == 1;
    TColor light = 0;
    TColor dark = 0;
    GrooveColors(*root, NoShade || mono, light, dark);
    // With antialiasing off, the zero-width pen draws one-pixel lines on exact pixels: light on
    // the right and bottom, dark on the left and top, which gives the sunken look.
    Canvas->setRenderHint(QPainter::Antialiasing, false);
    Canvas->setPen(QPen(ToQColor(light), 0));
    Canvas->drawLine(x2, y, x2, y + VSize - 1);
    Canvas->drawLine(x2, y + VSize - 1, X, y + VSize - 1);
    Canvas->setPen(QPen(ToQColor(dark), 0));
    Canvas->drawLine(X, y + VSize - 1, X, y);
    Canvas->drawLine(X, y, x2, y);
  } else {
    // A coloured rule is a solid bar from X to x2 + 1 and from y to y + VSize, without shading.
    FillRectColor(*Canvas, X, y, x2 + 1, y + VSize, Color | kPaletteRelative);
  }
  // Undoes the pen and render hint set above, so the caller's painter is left as it was.
  Canvas->restore();
  root->FirstPageItem = false;
  return result;
}

// ---- The rule's block ----------------------------------------------------------------------

std::unique_ptr<TSectionBase> THRBlock::CreateCopy(TSectionBaseList* AMasterList) const {
  return std::unique_ptr<TSectionBase>(new THRBlock(static_cast<TSectionList*>(AMasterList), *this));
}

int THRBlock::FindWidth(QPainter*, int AWidth, int, int) {
  // An absolutely positioned rule is never shifted, because a Left alignment adds no margin below.
  if (Positioning == posAbsolute) Align = Left;
  for (int side : {MarginLeft, MarginRight})
    if (MargArray[side] == AutoValue) MargArray[side] = 0;
  const int Available = AWidth - LeftWidths() - RightWidths();
  int& W = MargArray[Width];
  // No width (below 1) fills the available width, but at least 15 pixels; a given width is cut to
  // the available one. For AWidth 600 with 20 pixels on each side, Available is 560; a width of
  // 200 leaves Rest 360, so a centred rule gets 180 more left margin and a right-aligned one 360.
  if (W < 1)
    W = std::max(Available, 15);
  else
    W = std::min(W, Available);
  const int Rest = Available - W;
  if (Align != Left && Rest > 0) MargArray[MarginLeft] += Align == Centered ? Rest / 2 : Rest;
  TSectionList* root = Root();
  // A style height becomes the rule's thickness, except when the root is a copy.
  if (MyHRule && !(root && root->IsCopy) && MargArray[Height] > 0) MyHRule->VSize = MargArray[Height];
  return W;
}

std::unique_ptr<TSectionBase> TPage::CreateCopy(TSectionBaseList* AMasterList) const {
  return std::unique_ptr<TSectionBase>(new TPage(AMasterList, static_cast<const TSectionBase&>(*this)));
}

int TPage::Draw1(QPainter* Canvas, const QRect& ARect, TIndentManager* IMgr, int X, int XRef, int YRef) {
  const int result = TSectionSubsBase::Draw1(Canvas, ARect, IMgr, X, XRef, YRef);
  TSectionList* root = GetParentSectionList();
  if (root == nullptr || !root->Printing) return result;
  const int y = YDraw - root->YOff;
  // Only a break more than 5 pixels below the top of the printed area and above its bottom counts,
  // so a break right at a page's top does not cut the page short.
  if (y > ARect.top() + 5 && y < ARect.top() + ARect.height()) {
    // The page ends at the break itself, so that what follows it starts the next page.
    root->PageBottom = std::min(root->PageBottom, YDraw);
  }
  return result;
}
