// The event filter that binds a field's widget to its model object.
#pragma once

#include <QObject>

class TFormControlObj;

class FieldEvents : public QObject {
 public:
  FieldEvents(TFormControlObj *AField, QObject *Parent);
  bool eventFilter(QObject *Watched, QEvent *E) override;

 private:
  TFormControlObj *Field;
};

inline QString ToQ(const std::u16string &S) { return QString::fromStdU16String(S); }
inline std::u16string FromQ(const QString &S) { return S.toStdU16String(); }
