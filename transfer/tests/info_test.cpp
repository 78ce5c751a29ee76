/*
 * Tests the version strings and the about box. The full version from VersionStringsGet must equal
 * sProgrammVersion and have the shape the pattern requires. Clicks on the logo and the two labels
 * must reach the OnAdresseOeffnen hook, and the close button must end the box's modal display.
 */
#include "transfer/info.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>

#include <vector>

#include "base/qvtenvironment.h"
#include "transfer/tests/meldungen_qtapp.h"
#include "platform/gui/qtext.h"

namespace {


TEST(Info, VersionTextComesFromTheBuild) {
  UString a, b, full, d;
  ASSERT_TRUE(VersionStringsGet(a, b, full, d));
  EXPECT_EQ(sProgrammVersion, full);
  // The version must have four dot-separated numeric parts, where the third has exactly four
  // digits and the fourth exactly two.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d{4}\\.\\d{2}$")).match(ToQ(sProgrammVersion)).hasMatch())
      << UStringToUtf8(sProgrammVersion);
}

TEST(Info, AboutBoxShowsVersionAndOpensTheMakersAddresses) {
  MeldungenHooks hooks;
  TAboutBox box;
  EXPECT_EQ(box.windowTitle(), QStringLiteral("Information"));
  EXPECT_EQ(box.LabelVersion->text(), ToQ(u"Version " + sProgrammVersion));

  std::vector<UString> geoeffnet;
  // The hook receives every address the box opens, so the test can check them in click order.
  box.OnAdresseOeffnen = [&](const UString& s) { geoeffnet.push_back(s); };
  for (QLabel* l : {box.ImageQVTLOGO, box.LabelInternet, box.LabelMail}) {
    // A press followed by a release inside the label counts as one click; the point (2, 2) lies
    // inside each label.
    SendMouse(l, QEvent::MouseButtonPress, QPoint(2, 2), Qt::LeftButton, Qt::LeftButton);
    SendMouse(l, QEvent::MouseButtonRelease, QPoint(2, 2), Qt::LeftButton, Qt::NoButton);
  }
  // The logo and the internet label give the same address, and the mail label gets a "mailto:"
  // prefix.
  const std::vector<UString> expected = {cInfoInternet, cInfoInternet, UString(u"mailto:") + cInfoMail};
  EXPECT_EQ(geoeffnet, expected);

  // The hook runs while the box is shown modally, so clicking close here ends the display and lets
  // ModalAnzeigen return.
  pfModalAngezeigt = [&](QWidget* w) {
    EXPECT_EQ(w, &box);
    box.BtnClose->click();
  };
  ModalAnzeigen(&box);
  EXPECT_FALSE(box.isVisible());
}

}  // namespace
