// The viewer control and the page's forms: a submission handed on to the host, a field that
// gets the focus scrolled into view, the saved contents of the fields, and the title of the
// field under the mouse.
#include <QMetaObject>

#include <memory>

#include "html/viewer/htmlview.h"

// ---- Submission --------------------------------------------------------------------------------

void THtmlViewer::SetOnFormSubmit(const TFormSubmitEvent& Handler) {
  FOnFormSubmit = Handler;
  if (!Handler) {
    FSectionList->SubmitForm = nullptr;
    return;
  }
  FSectionList->SubmitForm = [this](TObject*, const UString& Action, const UString& Target, const UString& EncType,
                                    const UString& Method, std::unique_ptr<TStringList> Results) {
    SubmitFormRelay(Action, Target, EncType, Method, std::move(Results));
  };
}

// The submission comes from inside a field's event (a click, Enter in an edit); the host hears
// of it once that event is over, so that it may load another page. Each submission travels with
// its own results: two submissions before the event loop runs are two calls, each owning its
// lines.
void THtmlViewer::SubmitFormRelay(const UString& Action, const UString& Target, const UString& EncType,
                                  const UString& Method, std::unique_ptr<TStringList> Results) {
  if (!FOnFormSubmit) return;  // the results go with the list
  auto pending = std::make_shared<std::unique_ptr<TStringList>>(std::move(Results));
  QMetaObject::invokeMethod(
      this,
      [this, Action, Target, EncType, Method, pending] {
        if (FOnFormSubmit) FOnFormSubmit(this, Action, Target, EncType, Method, std::move(*pending));
      },
      Qt::QueuedConnection);
}

// ---- Focus -------------------------------------------------------------------------------------

void THtmlViewer::ControlEnter(TObject* Sender) {
  const int top = GetVScrollBarPosition();
  const int viewHeight = PaintPanel->height();
  if (auto* control = dynamic_cast<TFormControlObj*>(Sender)) {
    const int Y = control->FYValue;
    if (Y < top || Y > top + viewHeight - 20) {
      SetVScrollBarPosition(Y - viewHeight / 2);
      PaintPanel->update();
    }
  } else if (auto* link = dynamic_cast<TFontObj*>(Sender)) {
    if (NoJump) return;
    const int Y = link->YPosition();
    if (Y < top)
      SetVScrollBarPosition(Y);
    else if (Y > top + viewHeight - 30)
      SetVScrollBarPosition(Y - viewHeight / 2);
    PaintPanel->update();
  }
}

// ---- Saved contents ----------------------------------------------------------------------------

void THtmlViewer::SetFormData(const TFreeList* Value) {
  if (!Value) return;
  // Putting contents back is no click of the user's.
  const TObjectClickEvent click = FSectionList->ObjectClick;
  FSectionList->ObjectClick = nullptr;
  try {
    FSectionList->SetFormcontrolData(*Value);
  } catch (...) {
    FSectionList->ObjectClick = click;
    throw;
  }
  FSectionList->ObjectClick = click;
}

// ---- The field under the mouse -----------------------------------------------------------------

void THtmlViewer::ControlMouseMove(TObject* Sender, TShiftState Shift, int X, int Y) {
  (void)Shift;
  auto* control = dynamic_cast<TFormControlObj*>(Sender);
  if (!control) return;
  FTitleAttr = control->FTitle;
  if (FTitleAttr.empty() && control->TheControl()) {
    const QPoint at = control->TheControl()->pos();
    std::unique_ptr<TUrlTarget> target;
    TFormControlObj* field = nullptr;
    GetURL(X + at.x(), Y + at.y(), target, field, FTitleAttr);
  }
}
