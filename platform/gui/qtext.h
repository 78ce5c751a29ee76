// Text between the program's UTF-16 strings and Qt's: both are UTF-16, so nothing is converted.
#pragma once

#include <QString>

#include "platform/ustring.h"

inline QString ToQ(const UString& s) { return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())); }
inline UString FromQ(const QString& s) { return s.toStdU16String(); }
