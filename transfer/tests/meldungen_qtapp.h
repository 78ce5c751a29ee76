// The Qt application the dialog tests run in (headless with QT_QPA_PLATFORM=offscreen), and
// helpers that answer modal windows.
#pragma once

#include <QCoreApplication>
#include <QEvent>

#include "components/tests/qtapp.h"
#include "platform/gui/guiplatform.h"
#include "transfer/meldungen.h"

// Resets the hooks of the message functions after each test, and the program's end that an
// event loop's guard set.
class MeldungenHooks {
 public:
  ~MeldungenHooks() {
    pfMeldungUmleiten = nullptr;
    pfModalAngezeigt = nullptr;
    MeldungenFensterSetzen(nullptr);
    ProgrammEndeSetzen(false);
  }
};

// Runs the deferred deletions (forms that free themselves when closed).
inline void DeferredDeletesAbarbeiten() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}
