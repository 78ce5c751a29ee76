// Panels in running text: a rectangle of a <panel> or <object> element that the host fills
// with its own window content. The panel control waits off screen until a paint places it;
// a printing copy prints the original panel through the host's print event, or a framed box
// with the alternate text when the host has none.
//
// GUI thread only.
#pragma once

#include <QFrame>
#include <QImage>
#include <QPainter>
#include <QPointer>

#include <functional>
#include <memory>

#include "html/model/htmlbase.h"
#include "html/model/stylevalues.h"
#include "platform/classes.h"
#include "platform/ustring.h"

class TCellBasic;
class TSectionList;

// The panel control. Its own Visible decides whether the viewer shows and prints it.
class ThvPanel : public QFrame {
 public:
  explicit ThvPanel(QWidget* Parent = nullptr);
  bool Visible() const { return FVisible; }
  // Shows or hides the control when the value changes.
  void SetVisible(bool Value);
  TColor GetColor() const { return FColor; }
  void SetColor(TColor Value);

  bool FVisible = true;

 private:
  TColor FColor = 0xFFFFFF;
};

using TPanelCreateEvent = std::function<void(TObject* Sender, const UString& AName, const UString& AType,
                                             const UString& SRC, ThvPanel* Panel)>;
using TPanelDestroyEvent = std::function<void(TObject* Sender, ThvPanel* Panel)>;
// The host paints the panel's content into Bitmap, which has the printed size.
using TPanelPrintEvent = std::function<void(TObject* Sender, ThvPanel* Panel, QImage& Bitmap)>;

class TPanelObj : public TFloatingObj {
 public:
  // A panel at character Position of its section. ObjectTag: an <object>, whose host is
  // asked by the parser; a <panel> raises the create event here. L may be nil.
  TPanelObj(TSectionList* AMasterList, int Position, TAttributeList* L, TCellBasic* ACell, bool ObjectTag);
  // The object of a printing copy: a panel of its own with the source's bounds, printing the
  // source's panel.
  static std::unique_ptr<TPanelObj> CreateCopy(TSectionBaseList* AMasterList, const TPanelObj& T);
  // Raises the destroy event (not in a printing copy), then frees the panel.
  ~TPanelObj() override;
  TPanelObj(const TPanelObj&) = delete;
  TPanelObj& operator=(const TPanelObj&) = delete;

  void DrawLogic(TSectionList* SectionList, QPainter* Canvas, TFontObjBase* FO, int AvailableWidth,
                 int AvailableHeight) override;
  // Prints the object at X1, Y1 (printing copy).
  void Draw(QPainter* ACanvas, int X1, int Y1);

  TSectionList* FMasterList = nullptr;  // nil in a printing copy
  int SetWidth = 0, SetHeight = 0;      // the size after the host's create handler: the natural size
  bool IsCopy = false;
  bool ShowIt = false;
  QPointer<ThvPanel> Panel;   // owned (unless its parent went first)
  QPointer<ThvPanel> OPanel;  // printing copy: the source's panel
  TObject* OSender = nullptr;
  TPanelPrintEvent PanelPrintEvent;

 private:
  TPanelObj() = default;
};
