// Windows font names and the installed faces that show them. Pages and the program's
// defaults name Windows faces ("Arial", "Times New Roman", "Courier New", "Tahoma", ...);
// one alias table maps each of them to a face installed here (Liberation or DejaVu).
#pragma once

#include "platform/ustring.h"

// The installed face an aliased Windows face is shown with; empty when the name is not in
// the alias table. Case is ignored.
UString FontAliasTarget(const UString& face);
// The name under which a face counts as installed: the alias table's spelling for an
// aliased Windows face whose target is installed, else the installed family's own
// spelling; empty when the face is not available. Case is ignored. Needs a running
// QGuiApplication (without one nothing counts as installed).
UString FontInstalledName(const UString& face);
// The family to hand to QFont for a face name: its alias target, else the name itself.
UString FontFamilyForQt(const UString& face);
