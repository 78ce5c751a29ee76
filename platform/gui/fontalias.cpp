/*
 * Resolves Windows face names to installed families. FindAlias looks a name up case-insensitively
 * in the fixed alias table, and InstalledFamily matches a name against the font database's family
 * list, which is cached per application instance. FontInstalledName first tries an alias whose
 * target is installed and otherwise checks the face itself. FontFamilyForQt swaps in the alias
 * target without checking that it is installed, so QFont's own fallback decides what is shown.
 */
#include "platform/gui/fontalias.h"
#include "platform/gui/qtext.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPointer>
#include <QString>

#include <iterator>

namespace {

struct Alias {
  const char16_t* windowsFace;
  const char16_t* installedFace;
};

constexpr Alias kAliases[] = {
    {u"Arial", u"Liberation Sans"},
    {u"Arial Unicode MS", u"DejaVu Sans"},
    {u"Helvetica", u"Liberation Sans"},
    {u"Microsoft Sans Serif", u"Liberation Sans"},
    {u"MS Sans Serif", u"Liberation Sans"},
    {u"Times New Roman", u"Liberation Serif"},
    {u"Times", u"Liberation Serif"},
    {u"MS Serif", u"Liberation Serif"},
    {u"Courier New", u"Liberation Mono"},
    {u"Courier", u"Liberation Mono"},
    {u"Lucida Console", u"Liberation Mono"},
    {u"Consolas", u"Liberation Mono"},
    {u"Tahoma", u"DejaVu Sans"},
    {u"Verdana", u"DejaVu Sans"},
    {u"Segoe UI", u"DejaVu Sans"},
    {u"Calibri", u"DejaVu Sans"},
    {u"Lucida Handwriting", u"DejaVu Sans"},
    {u"Comic Sans MS", u"DejaVu Sans"},
    {u"Trebuchet MS", u"DejaVu Sans"},
    {u"Georgia", u"DejaVu Serif"},
};


const Alias* FindAlias(const UString& face) {
  const QString q = ToQ(face);
  for (const Alias& a : kAliases)
    if (q.compare(ToQ(a.windowsFace), Qt::CaseInsensitive) == 0) return &a;
  return nullptr;
}

// The installed family's own spelling, empty when it is not installed.
QString InstalledFamily(const QString& face) {
  // Without a running QGuiApplication nothing counts as installed.
  if (face.isEmpty() || qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return QString();
  // The list is read once per application.
  static QPointer<QCoreApplication> listedFor;
  static QStringList families;
  if (listedFor.data() != QCoreApplication::instance()) {
    families = QFontDatabase::families();
    listedFor = QCoreApplication::instance();
  }
  for (const QString& f : families)
    if (f.compare(face, Qt::CaseInsensitive) == 0) return f;
  return QString();
}

}  // namespace

UString FontAliasTarget(const UString& face) {
  const Alias* a = FindAlias(face);
  return a != nullptr ? UString(a->installedFace) : UString();
}

UString FontInstalledName(const UString& face) {
  if (const Alias* a = FindAlias(face)) {
    // Returns the table's Windows spelling when the alias target is installed. If the target is
    // missing, the face itself is checked next.
    if (!InstalledFamily(ToQ(a->installedFace)).isEmpty()) return a->windowsFace;
  }
  return FromQ(InstalledFamily(ToQ(face)));
}

UString FontFamilyForQt(const UString& face) {
  const UString target = FontAliasTarget(face);
  return target.empty() ? face : target;
}
