// The help-like page the HTML benchmarks lay out, paint and scroll.
#pragma once

#include <QString>
#include <cstddef>

#include "platform/ustring.h"

// A page of about Bytes characters.
inline UString HelpPage(std::size_t Bytes) {
  UString page = u"<html><head><title>Hilfe</title><style>h2 {color: navy} .hint {background-color: #FFFFE0}"
                 u"</style></head><body>";
  // Size is checked only before each section, so the page can exceed Bytes by up to one section
  // plus the closing tags; a Bytes no larger than the head yields no sections at all.
  for (int n = 1; page.size() < Bytes; ++n) {
    // The section number, as UTF-16, goes into the heading, the paragraph text and the link
    // target, so section 7 links to seite7.htm.
    const UString k = QString::number(n).toStdU16String();
    page += u"<h2>Abschnitt " + k + u"</h2>";
    page += u"<p>Dieser Absatz beschreibt <b>die Eingabe</b> der Daten im Abschnitt " + k +
            u". Siehe auch <a href=\"seite" + k + u".htm\">die Seite " + k +
            u"</a> und <i>die Hinweise</i> weiter unten, die das Verfahren Schritt f&uuml;r Schritt "
            u"erl&auml;utern.</p>";
    page += u"<ul><li>Erster Punkt mit etwas Text<li>Zweiter Punkt<li>Dritter Punkt mit <code>Code</code></ul>";
    page += u"<pre>Befehl " + k + u" --option wert\n  weitere Zeile</pre>";
    page += u"<p class=hint>Hinweis: Die Eingaben werden gespeichert, sobald das Fenster geschlossen wird.</p>";
  }
  // The closing tags come after the loop and are not counted against Bytes.
  return page + u"</body></html>";
}
