// The main window's icons: the button icons and the state discs of the entry list, drawn from
// the program's SVG icons at the size the window style asks for.
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>

#include "transfer/hauptfenster.h"
#include "transfer/svghelper.h"
#include "transfer/svgicons.h"

void TfrmMain::IconsSetzen() {
  obButtonIcons = std::make_unique<TSVGHelperImageList>();
  for (const char* const* p = svgicons::ButtonIcons(); *p; ++p) obButtonIcons->SVGAdd(*p);
  obZustandsIcons = std::make_unique<TSVGHelperImageList>();
  for (const char* const* p = svgicons::StateIcons(); *p; ++p) obZustandsIcons->SVGAddOhneEinfaerben(*p);

  // image index of each button's icon (2 x its position in the icon list)
  const std::pair<QPushButton*, int> buttons[] = {
      {btnCheckAll, 0},
      {btnUncheckAll, 2},
      {btEntfernen, 4},
      {btReloadPerson, 6},
      {btReloadAdresse, 6},
      {btReloadKontakt, 6},
      {btReloadAuftrag, 6},
      {btLadePersonAusGEObuero, 8},
      {btLadeAdresseAusGEObuero, 8},
      {btLadeKontaktAusGEObuero, 8},
      {btAnzeigePerson, 10},
      {btAnzeigeKontakt, 10},
      {btAnzeigeAdresse, 10},
      {btAnzeigeFlurstueck, 10},
      {btAnzeigeAuftrag, 10},
      {btnGBAdressSearch, 12},
      {btnAdresstypWaehlen, 14},
      {btnEditGBAdresse, 14},
      {btKoordAuftrag, 16},
      {btSelectCAD, 18},
      {btNachbarn, 20},
      {btSelectListe, 22},
      {btSchnittAntragsgebiet, 24},
      {btnBauRaumOderBodenordnungsrechtSchnitt, 26},
      {btBauRaumOderBodenordnungsrechtSchnittNachbarn, 28},
      {btAugen, 30},
      {btAlleEntfernen, 32},
      {btPersonentauschen, 34},
  };
  const int size = style()->pixelMetric(QStyle::PM_ButtonIconSize) + 4;
  for (const auto& [button, index] : buttons) {
    if (!button) continue;
    button->setIcon(obButtonIcons->Icon(index, size));
    button->setIconSize(QSize(size, size));
  }
  if (ListView1) ListView1->setIconSize(QSize(16, 16));
}

QIcon TfrmMain::ZustandsIcon(int iBild) {
  if (!obZustandsIcons) return QIcon();
  return obZustandsIcons->Icon(iBild, 16);
}
