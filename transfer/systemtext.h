// The system's own text under a message of the program.
#pragma once

#include "platform/ustring.h"

// Stands between a message of the program and the database's (or the system's) own text.
inline const UString kSystemFehler = u"\r\n\r\nDie Fehlermeldung des Systems lautet:\r\n";

// The message as it is shown: where it ends with kSystemFehler and no text behind it (blanks
// aside), without that announcement of nothing.
inline UString OhneLeerenSystemtext(UString sText) {
  const std::size_t p = sText.rfind(kSystemFehler);
  if (p == UString::npos) return sText;
  for (std::size_t i = p + kSystemFehler.size(); i < sText.size(); ++i)
    if (sText[i] > u' ') return sText;
  sText.resize(p);
  return sText;
}
