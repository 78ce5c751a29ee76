// The entry grids of the main window: their layout and validators, filling them with the
// selected entry, taking edited cells back into the entries (and into the entries that
// share a person or an address), the choice lists and the state images of the list rows.
#include <QHeaderView>
#include <QPainter>
#include <QPixmap>
#include <QTreeWidget>

#include "base/qvtnumbers.h"
#include "components/dropdowncalendar.h"
#include "components/editgrid.h"
#include "datasources/defs.h"
#include "platform/rtl.h"
#include "transfer/auswahl.h"
#include "transfer/hauptfenster.h"
#include "transfer/meldungen.h"
#include "transfer/namensabgleich.h"
#include "platform/gui/qtext.h"

namespace {


// The system colour clInactiveBorder of the cells a second person does not have.
const QColor kInaktiv(0xF4, 0xF7, 0xFC);

// Row-2 columns of the person grid that the second person has.
bool Person2Spalte(int ACol) { return ACol == 1 || ACol == 3 || ACol == 4 || ACol == 5; }

// Which validator GridEinrichten attaches to a column; gvKeiner leaves the column without one, and
// gvSpezialWrite is the editable form built by TSpezialValidator::CreateWrite.
enum TGridValidator { gvKeiner, gvPlain, gvSpezial, gvSpezialWrite, gvDatum };

// One grid column: the caption written into header row 0 and the kind of validator for its cells.
struct TSpalte {
  const char16_t* Caption;
  TGridValidator Validator;
};

// Entry i becomes grid column i + 1, so this order must match the values in AuftragsdatenAnzeigen
// and the column cases in egAuftragsdatenLeaveEditField.
const TSpalte kAuftragsdaten[] = {
    {u"Gemarkung", gvPlain},
    {u"Gemarkungsname", gvPlain},
    {u"Flur", gvPlain},
    {u"Flurst\u00FCck", gvPlain},
    {u"Flurst\u00FCcksinfo", gvSpezial},
    {u"Buchfl\u00E4che", gvKeiner},
    {u"Flurst\u00FCckslage", gvKeiner},
    {u"Buchungsblattkennzeichen", gvKeiner},
    {u"lfd. Nr.", gvKeiner},
    {u"Rechtswert", gvKeiner},
    {u"Hochwert", gvKeiner},
    {u"Baulastnr", gvKeiner},
    {u"Nutzungsart", gvKeiner},
};
// Same order as PersonFelder; TSpezialValidator::Popup treats column 1 as the salutation and
// column 3 as the title, so those two must stay at indices 0 and 2.
const TSpalte kPersonendaten[] = {
    {u"Anrede", gvSpezial}, {u"Firma", gvPlain},       {u"Titel", gvSpezialWrite}, {u"Vorname", gvPlain},
    {u"Nachname", gvPlain}, {u"Geburtsname", gvPlain}, {u"Geburtsdatum", gvDatum}, {u"Beruf", gvPlain},
};
// Same order as AdressFelder, which egAdressdatenLeaveEditField indexes with ACol - 1.
const TSpalte kAdressdaten[] = {
    {u"PLZ", gvPlain},        {u"Ort", gvPlain},           {u"Strasse", gvPlain},
    {u"Hausnummer", gvPlain}, {u"PLZ(Postfach)", gvPlain}, {u"Postfach", gvPlain},
};
// Same order as KontaktListen; each column holds one list, one value per row.
const TSpalte kKontaktdaten[] = {
    {u"Telefon", gvPlain}, {u"Handy", gvPlain}, {u"Fax", gvPlain}, {u"E-Mail", gvPlain}, {u"Web-Adresse", gvPlain},
};

// Gives the grid N + 1 columns because column 0 is the fixed row-header column, and row 0 is the
// fixed caption row. Each validator is created anew and handed to the grid column by column.
template <std::size_t N>
void GridEinrichten(TEditGrid* g, const TSpalte (&spalten)[N], int iZeilen, bool oAutoRows) {
  g->SetColCount(static_cast<int>(N) + 1);
  g->SetRowCount(iZeilen);
  g->SetFixedCols(1);
  g->SetFixedRows(1);
  g->DefaultRowHeight = 20;
  // Rows that already exist get the height explicitly; DefaultRowHeight alone is set as well.
  for (int r = 0; r < iZeilen; ++r) g->SetRowHeights(r, 20);
  g->Options.set(goColSizing);
  g->Options.set(goEditing);
  g->Options.set(goTabs);
  g->Options.set(goAlwaysShowEditor);
  // EditGridsInit passes true only for the contact grid, whose lists can need more rows than the
  // two it starts with.
  g->SetAllowAutoRows(oAutoRows);
  g->SetAllowSort(false);
  g->SetAllowDuplicates(true);
  g->SetAllowDeactivate(false);
  for (std::size_t i = 0; i < N; ++i) {
    const int col = static_cast<int>(i) + 1;
    g->SetCells(col, 0, spalten[i].Caption);
    TValidator* v = nullptr;
    switch (spalten[i].Validator) {
      case gvKeiner:
        break;
      case gvPlain:
        v = new TValidator;
        break;
      case gvSpezial:
        v = new TSpezialValidator;
        break;
      case gvSpezialWrite:
        v = TSpezialValidator::CreateWrite();
        break;
      case gvDatum:
        v = new TDatumBasisValidator;
        break;
    }
    // Columns marked gvKeiner get no validator at all.
    if (v != nullptr) g->SetValidator(col, v);
  }
}

// Starts at column 1 so the fixed header column keeps its content.
void ZeileLeeren(TEditGrid* g, int r) {
  for (int c = 1; c < g->ColCount(); ++c) g->SetCells(c, r, UString());
}

// The fields of a person in the order of the person grid's columns 1 to 8.
std::array<UString*, 8> PersonFelder(TPersonendaten& p) {
  // Pointers into the person, so writing through an element changes the person itself.
  return {&p.Anrede, &p.Firma, &p.Titel, &p.Vorname, &p.Nachname, &p.Geburtsname, &p.Geburtsdatum, &p.Beruf};
}

// Pointers in the order of the address grid's columns 1 to 6.
std::array<UString*, 6> AdressFelder(TAdressdaten& a) {
  return {&a.PLZ, &a.Ort, &a.Strasse, &a.Hausnummer, &a.PLZPostfach, &a.Postfach};
}

// The five lists in the order of the contact grid's columns 1 to 5.
std::array<TStringList*, 5> KontaktListen(TKontaktdaten& k) {
  return {k.Telefon.get(), k.Handy.get(), k.Fax.get(), k.Email.get(), k.Web.get()};
}

// Column ACol of the contact grid from the list: the grid grows to lines + 1 rows.
void KontaktSpalteFuellen(TEditGrid* g, const TStringList& liste, int ACol) {
  // Rows are only added here, never removed: a list of 3 numbers needs 4 rows.
  // KontaktdatenAnzeigen resets the grid to 2 rows first, so stale rows do not survive.
  if (g->RowCount() < liste.Count() + 1) g->SetRowCount(liste.Count() + 1);
  // Row 1 is cleared so that an empty list still leaves an empty first cell.
  g->SetCells(ACol, 1, UString());
  for (int i = 0; i < liste.Count(); ++i) g->SetCells(ACol, i + 1, liste[i]);
}

// The list from column ACol of the contact grid, the column compacted upwards: the values
// in order, an empty first row kept as an empty first line until a value fills it.
void KontaktSpalteLesen(TEditGrid* g, TStringList& liste, int ACol) {
  liste.Clear();
  for (int r = 1; r < g->RowCount(); ++r) {
    const UString zelle = g->Cells(ACol, r);
    // Empty cells below row 1 are dropped, which closes gaps in the column.
    if (zelle.empty() && r != 1) continue;
    if (liste.Count() == 0) {
      liste.Add(zelle);
      continue;
    }
    // Only the first line can ever be empty, since every later Add or Put takes a non-empty cell.
    int leer = -1;
    for (int i = 0; i < liste.Count() && leer < 0; ++i)
      if (liste[i].empty()) leer = i;
    if (leer >= 0) {
      liste.Put(leer, zelle);
      g->SetCells(ACol, leer + 1, zelle);
      g->SetCells(ACol, r, UString());
    } else {
      // The cell is cleared before the value is written to the target row, so when ziel equals r
      // the value stays in place.
      const int ziel = liste.Count() + 1;
      g->SetCells(ACol, r, UString());
      g->SetCells(ACol, ziel, zelle);
      liste.Add(zelle);
    }
  }
}

// The choice list with its columns; the caller fills and shows it.
struct TAuswahl {
  // Owned by this object and deleted in the destructor, so a choice list lasts only for the
  // caller's scope.
  TfrmAuswahlliste* form;
  explicit TAuswahl(QWidget* owner, const UString& sCaption, const QStringList& spalten) {
    form = new TfrmAuswahlliste(owner);
    form->setWindowTitle(ToQ(sCaption));
    // One list column per caption passed in.
    form->ListView1->setColumnCount(static_cast<int>(spalten.size()));
    form->ListView1->setHeaderLabels(spalten);
  }
  ~TAuswahl() { delete form; }
  // The item gets the list view as its parent, so Qt deletes it together with the form.
  QTreeWidgetItem* Add(const QStringList& texte) { return new QTreeWidgetItem(form->ListView1, texte); }
  // Shows the list; the selected row after OK, nil after a cancel.
  QTreeWidgetItem* Zeigen() {
    // After the modal display, any result other than mrOk counts as a cancel.
    ModalAnzeigen(form);
    if (form->ModalResult != mrOk) return nullptr;
    return form->ListView1->currentItem();
  }
};

}  // namespace

// ---- validators ------------------------------------------------------------------------------

TSpezialValidator::TSpezialValidator(QObject* AOwner) : TValidator(AOwner) {
  ValidatorOptions[voReadOnly] = true;  // the cell changes only through the choice list
  // With no drop formats, nothing can be dropped into the read-only cell.
  SetDropFormats(UString());
}

// Used for the title column: the same choice popup, but the cell can also be typed into and
// accepts dropped TEXT.
TSpezialValidator* TSpezialValidator::CreateWrite(QObject* AOwner) {
  auto* v = new TSpezialValidator(AOwner);
  v->ValidatorOptions[voReadOnly] = false;
  v->SetDropFormats(u"TEXT");
  return v;
}

// Only popup tag 1 does anything. The grid and its current column pick the choice list; on a
// cancel oOkay stays false and Text is left unchanged. Any other grid or column returns false.
bool TSpezialValidator::Popup(int PopupTag, const QRect&, QLineEdit*, UString& Text) {
  if (PopupTag != 1 || the_frmMain == nullptr) return false;
  auto* grid = dynamic_cast<TEditGrid*>(Nutzer());
  if (grid == nullptr) return false;
  bool oOkay = false;
  UString wahl;
  if (grid == the_frmMain->egAuftragsdaten && grid->Col() == 5)
    wahl = the_frmMain->FlurstuecksinfotypWaehlen(Text, oOkay);
  else if (grid == the_frmMain->egPersonendaten && grid->Col() == 1)
    wahl = the_frmMain->AnredeWaehlen(Text, oOkay);
  else if (grid == the_frmMain->egPersonendaten && grid->Col() == 3)
    wahl = the_frmMain->TitelWaehlen(Text, oOkay);
  if (oOkay) Text = wahl;
  return oOkay;
}

// DATE is put in front of the base drag formats, and drops are limited to DATE.
TDatumBasisValidator::TDatumBasisValidator(QObject* AOwner) : TValidator(AOwner) {
  SetDragFormats(u"DATE " + GetDragFormats());
  SetDropFormats(u"DATE");
}

// Popup deletes the form and sets it to nullptr after each use, so this delete matters only if the
// validator goes away while a calendar is open.
TDatumBasisValidator::~TDatumBasisValidator() { delete CalendarForm; }

// A base tag of -1 becomes 1, which is the tag Popup checks before it opens the calendar.
int TDatumBasisValidator::GetOpenerTag() {
  const int tag = TValidator::GetOpenerTag();
  return tag == -1 ? 1 : tag;
}

bool TDatumBasisValidator::IsValidChange(QLineEdit* Edit, UString& S, int& CurPos) {
  bool result = TValidator::IsValidChange(Edit, S, CurPos);
  // A '*' anywhere in the input becomes today's date, with the cursor placed at its end.
  if (S.find(u'*') != UString::npos) {
    S = FormatDateTime(u"dd.mm.yyyy", Date(), ProgrammFormatSettings());
    CurPos = static_cast<int>(S.size());
    return result;
  }
  // i is the 1-based position of the scan; d counts the dots seen
  int d = 0;
  // Trace for "12031990": at i = 5 with no dot yet it becomes "12.031990" and the scan resumes at
  // the dot (i = 3); at i = 6 with one dot it becomes "12.03.1990". Both dots are inserted while
  // the user types.
  for (int i = 1; i <= static_cast<int>(S.size()); ++i) {
    char16_t& c = S[i - 1];
    // A comma is turned into a dot before any counting, so both work as separators.
    if (c == u',') c = u'.';
    if (c == u'.') ++d;
    // Rejects a third dot, two dots in a row, a leading dot, and any character that is neither a
    // digit nor a dot.
    if (d > 2 || (i > 1 && c == u'.' && S[i - 2] == u'.') || S[0] == u'.' || !((c >= u'0' && c <= u'9') || c == u'.'))
      return false;
    if (i == 5 && d == 0) {
      S = Copy(S, 1, 2) + u"." + Copy(S, 3, 7);
      ++CurPos;
      i = 2;  // on at the inserted dot, which counts
    } else if (i == 6 && d == 1) {
      S = Copy(S, 1, 5) + u"." + Copy(S, 6, 4);
      ++CurPos;
      i = 5;
    }
  }
  return result;
}

// An empty cell is accepted as it is. Otherwise the text is parsed with the program's format
// settings: on failure a message is shown and focus stays in the cell; on success it is rewritten
// as dd.mm.yyyy, so "5.3.1990" becomes "05.03.1990".
TValidErrorProcess TDatumBasisValidator::IsValid(QLineEdit* Edit, UString& S) {
  if (S.empty()) {
    TValidator::IsValid(Edit, S);
    return errSetText;
  }
  // a year alone is the first of January
  if (S.find(u'.') == UString::npos && S.find(u'-') == UString::npos) S = u"01.01." + S;
  TDateTime datum = 0;
  if (!TryStrToDate(S, datum, ProgrammFormatSettings())) {
    ShowMessageBox(u"Das eingegebene Datum ist nicht korrekt.");
    return errKeepFocus;
  }
  S = FormatDateTime(u"dd.mm.yyyy", datum, ProgrammFormatSettings());
  TValidator::IsValid(Edit, S);
  return errSetText;
}

bool TDatumBasisValidator::Popup(int PopupTag, const QRect& EditPos, QLineEdit* Edit, UString& Text) {
  bool result = TValidator::Popup(PopupTag, EditPos, Edit, Text);
  // The nullptr check keeps a second calendar from opening while one is shown.
  if (PopupTag == 1 && CalendarForm == nullptr) {
    CalendarForm = new TDropDownCalendarForm(Edit != nullptr ? Edit->window() : nullptr);
    // Placed 3 pixels right of the editor's left edge, directly below it.
    CalendarForm->move(EditPos.left() + 3, EditPos.bottom());
    CalendarForm->SetDatum(Text);
    if (CalendarForm->Execute()) {
      Text = CalendarForm->Datum();
      result = true;
      // A chosen date is also written straight into the grid's current cell.
      ForceValue(Text);
    }
    delete CalendarForm;
    CalendarForm = nullptr;
    // Focus goes back to the editor, or to its parent when the editor is hidden or disabled.
    if (Edit != nullptr) {
      if (Edit->isVisible() && Edit->isEnabled())
        Edit->setFocus();
      else if (Edit->parentWidget() != nullptr)
        Edit->parentWidget()->setFocus();
    }
  }
  return result;
}

void TDatumBasisValidator::ForceValue(UString& Text) {
  // Writes into the current cell only when the validator's Nutzer() is an edit grid.
  if (auto* grid = dynamic_cast<TEditGrid*>(Nutzer())) grid->SetActualCellText(grid->Col(), grid->Row(), Text);
}

// ---- set-up ----------------------------------------------------------------------------------

void TfrmMain::EditGridsInit() {
  // Each grid has one header row and one data row; the person grid has a third row for the second
  // person, and only the contact grid grows rows as needed.
  GridEinrichten(egAuftragsdaten, kAuftragsdaten, 2, false);
  GridEinrichten(egPersonendaten, kPersonendaten, 3, false);
  GridEinrichten(egAdressdaten, kAdressdaten, 2, false);
  GridEinrichten(egKontaktdaten, kKontaktdaten, 2, true);

  // the second person has only salutation, title, first name and surname
  egPersonendaten->OnSelectCell = [](int ACol, int ARow) { return ARow != 2 || Person2Spalte(ACol); };
  egPersonendaten->OnDrawCell = [](QPainter& p, int ACol, int ARow, const QRect& r) {
    if (ARow == 2 && ACol > 0 && !Person2Spalte(ACol)) p.fillRect(r, kInaktiv);
  };
  // Each grid writes a cell back into the current entry when its editor is left.
  egAuftragsdaten->OnLeaveEditField = [this](QObject* s, int c, int r) { egAuftragsdatenLeaveEditField(s, c, r); };
  egPersonendaten->OnLeaveEditField = [this](QObject* s, int c, int r) { egPersonendatenLeaveEditField(s, c, r); };
  egAdressdaten->OnLeaveEditField = [this](QObject* s, int c, int r) { egAdressdatenLeaveEditField(s, c, r); };
  egKontaktdaten->OnLeaveEditField = [this](QObject* s, int c, int r) { egKontaktdatenLeaveEditField(s, c, r); };
  // -1 sizes every column.
  for (TEditGrid* g : {egAuftragsdaten, egPersonendaten, egAdressdaten, egKontaktdaten}) SpaltenbreitenAnpassen(g, -1);
}

// Each column becomes as wide as its widest text over all rows, captions included, plus 6, with at
// least 60: widest 80 gives 86, widest 40 gives 60. With ACol >= 0 only that column is measured,
// but the sum below always covers every column.
void TfrmMain::SpaltenbreitenAnpassen(TEditGrid* Grid, int ACol) {
  if (Grid == nullptr) return;
  Grid->SetColWidths(0, 5);
  for (int c = 1; c < Grid->ColCount(); ++c) {
    if (ACol >= 0 && c != ACol) continue;
    int breitester = 0;
    for (int r = 0; r < Grid->RowCount(); ++r)
      breitester = std::max(breitester, GetTextWidth(Grid->Cells(c, r), Grid->font()));
    Grid->SetColWidths(c, breitester > 53 ? breitester + 6 : 60);
  }
  // Starts at 5, the width given to column 0.
  int summe = 5;
  for (int c = 1; c < Grid->ColCount(); ++c) summe += Grid->ColWidths(c);
  // the window grows (never shrinks here) until the grid fits its panel
  QWidget* panel = Grid->parentWidget() != nullptr ? Grid->parentWidget() : Grid;
  const int panelBreite = panel->width();
  // Example: a sum of 900 in an 800-wide panel widens the window by 120, capped at maximumWidth,
  // and only while the window is visible.
  if (summe > panelBreite - 20 && isVisible()) {
    resize(std::min(width() + summe - panelBreite + 20, maximumWidth()), height());
    ImArbeitsbereichHalten();
  }
}

// ---- fill ------------------------------------------------------------------------------------

void TfrmMain::ListView1SelectItem(QTreeWidgetItem* Item, bool Selected) {
  // Cleared first; on deselection nothing else runs, so the grids keep the last entry's values.
  edAdresstyp->clear();
  if (!Selected || Item == nullptr) return;
  // The entry pointer comes from the row's Qt::UserRole data.
  TEintrag* e = ZeilenEintrag(Item);
  AdresstypenAnzeigen(e);
  AuftragsdatenAnzeigen(e);
  PersonendatenAnzeigen(e);
  AdressdatenAnzeigen(e);
  KontaktdatenAnzeigen(e);
  StatusAnzeigen(e);
  UpdateControls();
}

// AdresstypID is a '|'-separated list of ids, shown as their short names joined by spaces: "3|7"
// gives the short names of 3 and 7. A trailing '|' adds nothing.
void TfrmMain::AdresstypenAnzeigen(TEintrag* obEintrag) {
  UString s;
  if (obEintrag != nullptr && obGeobuero) {
    UString rest = obEintrag->AdresstypID;
    while (!rest.empty()) {
      const std::size_t p = rest.find(u'|');
      // With no '|' left, substr(0, npos) takes the whole rest.
      s += obGeobuero->GetAdresstypKurzname(rest.substr(0, p)) + u" ";
      if (p == UString::npos) break;
      rest = rest.substr(p + 1);
    }
  }
  edAdresstyp->setText(ToQ(Trim(s)));
}

void TfrmMain::AuftragsdatenAnzeigen(TEintrag* obEintrag) {
  // Cleared first, so a null entry leaves an empty row.
  ZeileLeeren(egAuftragsdaten, 1);
  if (obEintrag != nullptr) {
    const TFlurstuecksdaten& f = *obEintrag->Flurstuecksdaten;
    UString name;
    // The name shown is the one of the last district in the list with the entry's number; it stays
    // empty when none matches.
    if (obListGemarkung)
      for (int i = 0; i < obListGemarkung->Count(); ++i)
        if (auto* g = static_cast<TGemarkung*>(obListGemarkung->Items(i)); g->Nr == f.Gemarkung) name = g->Name;
    // One value per column of kAuftragsdaten, in the same order.
    const UString werte[] = {f.Gemarkung,
                             name,
                             f.Flur,
                             f.Flurstueck,
                             f.GetFlurstuecksinfotyp(),
                             f.Buchflaeche,
                             f.Flurstueckslage,
                             obEintrag->Buchungsblattkennzeichen,
                             f.BuchungsNr,
                             f.Rechtswert,
                             f.Hochwert,
                             f.Baulastnr,
                             f.Nutzungsart};
    // 13 is the number of data columns in kAuftragsdaten.
    for (int c = 0; c < 13; ++c) egAuftragsdaten->SetCells(c + 1, 1, werte[c]);
  }
  egAuftragsdaten->InvalidateEditor();
  SpaltenbreitenAnpassen(egAuftragsdaten, -1);
}

void TfrmMain::PersonendatenAnzeigen(TEintrag* obEintrag) {
  ZeileLeeren(egPersonendaten, 1);
  ZeileLeeren(egPersonendaten, 2);
  if (obEintrag != nullptr) {
    // Row 1 shows all eight fields of the person; row 2 shows only the four that the second person
    // can edit.
    const auto felder = PersonFelder(*obEintrag->Person);
    for (int c = 0; c < 8; ++c) egPersonendaten->SetCells(c + 1, 1, *felder[c]);
    const TPersonendaten& p2 = *obEintrag->Person2;
    egPersonendaten->SetCells(1, 2, p2.Anrede);
    egPersonendaten->SetCells(3, 2, p2.Titel);
    egPersonendaten->SetCells(4, 2, p2.Vorname);
    egPersonendaten->SetCells(5, 2, p2.Nachname);
  }
  egPersonendaten->InvalidateEditor();
  SpaltenbreitenAnpassen(egPersonendaten, -1);
}

void TfrmMain::AdressdatenAnzeigen(TEintrag* obEintrag) {
  ZeileLeeren(egAdressdaten, 1);
  if (obEintrag != nullptr) {
    const auto felder = AdressFelder(*obEintrag->Adresse);
    for (int c = 0; c < 6; ++c) egAdressdaten->SetCells(c + 1, 1, *felder[c]);
  }
  egAdressdaten->InvalidateEditor();
  SpaltenbreitenAnpassen(egAdressdaten, -1);
}

void TfrmMain::KontaktdatenAnzeigen(TEintrag* obEintrag) {
  // Clearing everything and going back to 2 rows removes the extra rows a previous entry's longer
  // lists added.
  egKontaktdaten->ClearAll();
  egKontaktdaten->SetRowCount(2);
  if (obEintrag != nullptr) {
    const auto listen = KontaktListen(*obEintrag->Kontaktdaten);
    // Each column adds rows for its own list, so the grid ends up with the longest list's length +
    // 1 rows.
    for (int c = 0; c < 5; ++c) KontaktSpalteFuellen(egKontaktdaten, *listen[c], c + 1);
  }
  egKontaktdaten->InvalidateEditor();
  SpaltenbreitenAnpassen(egKontaktdaten, -1);
}

// ---- read-back -------------------------------------------------------------------------------

void TfrmMain::egAuftragsdatenLeaveEditField(QObject*, int ACol, int ARow) {
  TEintrag* e = AktuellerEintrag();
  // Row 1 is the only data row of this grid.
  if (e == nullptr || ARow != 1) return;
  TFlurstuecksdaten& f = *e->Flurstuecksdaten;
  const UString zelle = egAuftragsdaten->Cells(ACol, ARow);
  // The name of the first district with number nr, or empty if there is none.
  auto gemarkungsname = [this](const UString& nr) {
    if (obListGemarkung)
      for (int i = 0; i < obListGemarkung->Count(); ++i)
        if (auto* g = static_cast<TGemarkung*>(obListGemarkung->Items(i)); g->Nr == nr) return g->Name;
    return UString();
  };
  switch (ACol) {
    // A new district number also refreshes the displayed name from the district list.
    case 1:
      f.Gemarkung = zelle;
      egAuftragsdaten->SetCells(2, 1, gemarkungsname(zelle));
      break;
    // The name is stored in the shared district list rather than in the entry, so every entry with
    // this number shows it. A list item is created for an unknown number; with an empty number the
    // name is not stored.
    case 2: {
      // the district list takes the name of the entry's district
      TGemarkung* g = nullptr;
      if (obListGemarkung)
        for (int i = 0; i < obListGemarkung->Count() && g == nullptr; ++i)
          if (auto* k = static_cast<TGemarkung*>(obListGemarkung->Items(i)); k->Nr == f.Gemarkung) g = k;
      if (g == nullptr && obListGemarkung && !f.Gemarkung.empty()) {
        g = new TGemarkung();
        g->Nr = f.Gemarkung;
        obListGemarkung->Add(g);
      }
      if (g != nullptr) g->Name = zelle;
      break;
    }
    case 3:
      f.Flur = zelle;
      break;
    case 4:
      // On a change, every list row whose column 3 holds this entry's FlurstueckID gets the new
      // value in column 1.
      if (zelle != f.Flurstueck) {
        f.Flurstueck = zelle;
        for (int i = 0; i < ListView1->topLevelItemCount(); ++i)
          if (QTreeWidgetItem* row = ListView1->topLevelItem(i); FromQ(row->text(3)) == e->FlurstueckID)
            row->setText(1, ToQ(zelle));
      }
      break;
    case 5:
      f.SetFlurstuecksinfotyp(zelle);
      break;
    case 6:
      f.Buchflaeche = zelle;
      break;
    case 7:
      f.Flurstueckslage = zelle;
      break;
    case 8:
      e->Buchungsblattkennzeichen = zelle;
      break;
    case 9:
      f.BuchungsNr = zelle;
      break;
    case 10:
      f.Rechtswert = zelle;
      break;
    case 11:
      f.Hochwert = zelle;
      break;
    case 12:
      f.Baulastnr = zelle;
      break;
    case 13:
      f.Nutzungsart = zelle;
      break;
    // Unknown columns return before any width change or control update.
    default:
      return;
  }
  SpaltenbreitenAnpassen(egAuftragsdaten, ACol);
  UpdateControls();
}

void TfrmMain::egPersonendatenLeaveEditField(QObject*, int ACol, int ARow) {
  TEintrag* e = AktuellerEintrag();
  // Only rows 1 and 2 hold persons, and only columns 1 to 8.
  if (e == nullptr || ACol < 1 || ACol > 8 || (ARow != 1 && ARow != 2)) return;
  if (ARow == 2 && !Person2Spalte(ACol)) return;
  TPersonendaten& person = ARow == 1 ? *e->Person : *e->Person2;
  UString& feld = *PersonFelder(person)[ACol - 1];
  const UString zelle = egPersonendaten->Cells(ACol, ARow);
  // An unchanged value returns early, so nothing is passed on to other entries and no names are
  // refreshed.
  if (zelle == feld) return;
  feld = zelle;
  // every other entry with the same person takes the change
  if (!person.ID.empty() && obListEintraege)
    for (int i = 0; i < obListEintraege->Count(); ++i) {
      auto* andere = static_cast<TEintrag*>(obListEintraege->Items(i));
      if (andere == e) continue;
      if (andere->Person->ID == person.ID)
        andere->Person->CopyFrom(&person);
      else if (andere->Person2->ID == person.ID)
        andere->Person2->CopyFrom(&person);
    }
  // Refreshes the list names and address images of this entry and of every entry that shares one
  // of its persons.
  NamenAktualisieren(e);
  SpaltenbreitenAnpassen(egPersonendaten, ACol);
  UpdateControls();
}

void TfrmMain::NamenAktualisieren(TEintrag* obEintrag) {
  if (obEintrag == nullptr) return;
  TGBAuftrag* auftrag = AusgewaehlterAuftrag();
  // Sets the row's name column; unless the entry's address ID is fixed, GBAdressIDErmitteln runs
  // again and its result becomes the row's state image.
  auto neu = [&](TEintrag* e) {
    auto* row = static_cast<QTreeWidgetItem*>(e->Item);
    if (row != nullptr) row->setText(2, ToQ(e->GetName()));
    if (!e->GEObueroAdressIDFixed && obGeobuero) {
      UString ergebnis;
      const int bild = GBAdressIDErmitteln(e, *obGeobuero, auftrag, ergebnis);
      if (row != nullptr) ZeilenBildSetzen(row, bild);
    }
  };
  neu(obEintrag);
  const UString id1 = obEintrag->Person->ID;
  // The second person counts only when GetEhepaar() holds.
  const UString id2 = obEintrag->GetEhepaar() ? obEintrag->Person2->ID : UString();
  // Empty IDs never match, so entries without IDs are not linked.
  auto passt = [](const UString& id, const UString& a, const UString& b) {
    return !id.empty() && (id == a || id == b);
  };
  // Walks the list rows rather than obListEintraege, so entries without a row are not refreshed.
  for (int i = 0; i < ListView1->topLevelItemCount(); ++i) {
    TEintrag* andere = ZeilenEintrag(ListView1->topLevelItem(i));
    if (andere == nullptr || andere == obEintrag) continue;
    const UString& a = andere->Person->ID;
    const UString& b = andere->Person2->ID;
    if (passt(id1, a, b) || passt(id2, a, b)) neu(andere);
  }
}

void TfrmMain::egAdressdatenLeaveEditField(QObject*, int ACol, int ARow) {
  TEintrag* e = AktuellerEintrag();
  // Only row 1, columns 1 to 6, holds address fields.
  if (e != nullptr && ARow == 1 && ACol >= 1 && ACol <= 6) {
    const UString zelle = egAdressdaten->Cells(ACol, ARow);
    if (zelle != *AdressFelder(*e->Adresse)[ACol - 1]) {
      TGBAuftrag* auftrag = AusgewaehlterAuftrag();
      const UString adressID = e->AdressID;
      // the same address object in every entry (the edited one included)
      for (int i = 0; obListEintraege && i < obListEintraege->Count(); ++i) {
        auto* andere = static_cast<TEintrag*>(obListEintraege->Items(i));
        // The edited entry always takes the value; other entries take it only if they share its
        // non-empty AdressID. With an empty AdressID only the edited entry changes.
        if (andere != e && (adressID.empty() || andere->AdressID != adressID)) continue;
        *AdressFelder(*andere->Adresse)[ACol - 1] = zelle;
        if (obGeobuero) {
          UString ergebnis;
          // Every changed entry gets its address ID worked out again, and its row image is updated
          // to match.
          const int bild = GBAdressIDErmitteln(andere, *obGeobuero, auftrag, ergebnis);
          if (auto* row = static_cast<QTreeWidgetItem*>(andere->Item)) ZeilenBildSetzen(row, bild);
        }
      }
    }
    SpaltenbreitenAnpassen(egAdressdaten, ACol);
  }
  // Called even when the guard above rejected the cell.
  UpdateControls();
}

void TfrmMain::egKontaktdatenLeaveEditField(QObject*, int ACol, int ARow) {
  TEintrag* e = AktuellerEintrag();
  // Any data row can be edited, since this grid grows rows.
  if (e == nullptr || ACol < 1 || ACol > 5 || ARow < 1) return;
  // The whole column is read back and compacted into its list, not just the edited cell.
  KontaktSpalteLesen(egKontaktdaten, *KontaktListen(*e->Kontaktdaten)[ACol - 1], ACol);
  egKontaktdaten->InvalidateEditor();
  SpaltenbreitenAnpassen(egKontaktdaten, ACol);
  UpdateControls();
}

// ---- choice lists ----------------------------------------------------------------------------

UString TfrmMain::AnredeWaehlen(const UString& sText, bool& oOkay) {
  // "<leer>" stands for an empty salutation. A matching entry is preselected; a cancel returns
  // sText with oOkay false.
  TAuswahl a(this, u"Anrede", {QStringLiteral("Bezeichnung")});
  for (const char16_t* s : {u"<leer>", u"Herr", u"Frau", u"Firma"}) {
    QTreeWidgetItem* item = a.Add({ToQ(s)});
    if (UString(s) == sText) a.form->ListView1->setCurrentItem(item);
  }
  QTreeWidgetItem* gewaehlt = a.Zeigen();
  oOkay = gewaehlt != nullptr;
  if (!oOkay) return sText;
  const UString s = FromQ(gewaehlt->text(0));
  return s == u"<leer>" ? UString() : s;
}

UString TfrmMain::TitelWaehlen(const UString& sText, bool& oOkay) {
  TAuswahl a(this, u"Titel", {QStringLiteral("Bezeichnung")});
  TStringList titel;
  if (obGeobuero) {
    try {
      // A failure while fetching titles is swallowed and leaves the list empty; with no items
      // there is no current item, so even OK yields oOkay false.
      obGeobuero->GetTitel(&titel);
    } catch (const std::exception&) {
    }
  }
  for (int i = 0; i < titel.Count(); ++i) {
    QTreeWidgetItem* item = a.Add({ToQ(titel[i])});
    // The first title is preselected unless a later one matches sText.
    if (i == 0 || titel[i] == sText) a.form->ListView1->setCurrentItem(item);
  }
  QTreeWidgetItem* gewaehlt = a.Zeigen();
  oOkay = gewaehlt != nullptr;
  return oOkay ? FromQ(gewaehlt->text(0)) : sText;
}

UString TfrmMain::FlurstuecksinfotypWaehlen(const UString& sText, bool& oOkay) {
  // The form is widened by 50 and column 1 set to 75 pixels for the short names.
  TAuswahl a(this, U8("Flurstücksinfotyp"), {QStringLiteral("Name"), QStringLiteral("Kurzname")});
  a.form->resize(a.form->width() + 50, a.form->height());
  a.form->ListView1->header()->resizeSection(1, 75);
  // The first row has an empty name and is preselected, so choosing "<leer>" returns an empty
  // type.
  a.Add({QString(), QStringLiteral("<leer>")});
  a.form->ListView1->setCurrentItem(a.form->ListView1->topLevelItem(0));
  if (obGeobuero)
    for (const auto& t : obGeobuero->Flurstuecksinfotypen) {
      QTreeWidgetItem* item = a.Add({ToQ(t.Name), ToQ(t.Kurzname)});
      // The preselection matches on the name, which is also what is returned.
      if (t.Name == sText) a.form->ListView1->setCurrentItem(item);
    }
  QTreeWidgetItem* gewaehlt = a.Zeigen();
  oOkay = gewaehlt != nullptr;
  return oOkay ? FromQ(gewaehlt->text(0)) : sText;
}

// ---- list rows -------------------------------------------------------------------------------

TListeStill::TListeStill(QTreeWidget* liste) : lv(liste) {
  // Blocks the signals of the tree widget and of its model for the object's lifetime, and
  // remembers the previous blocking states.
  oListeVorher = lv->blockSignals(true);
  oModellVorher = lv->model()->blockSignals(true);
}

// Restores the states in reverse order, then repaints the viewport to show changes made while
// signals were blocked.
TListeStill::~TListeStill() {
  lv->model()->blockSignals(oModellVorher);
  lv->blockSignals(oListeVorher);
  lv->viewport()->update();
}

void TfrmMain::ZeilenBildSetzen(QTreeWidgetItem* Item, int iBild) {
  if (Item == nullptr) return;
  // The image index is kept in Qt::UserRole + 1, next to the entry pointer in Qt::UserRole, and is
  // shown as an icon.
  Item->setData(0, Qt::UserRole + 1, iBild);
  Item->setIcon(0, ZustandsIcon(iBild));
}

int TfrmMain::ZeilenBild(const QTreeWidgetItem* Item) {
  // -1 for a null item; an item that never got an image reads as 0.
  return Item == nullptr ? -1 : Item->data(0, Qt::UserRole + 1).toInt();
}

TEintrag* TfrmMain::ZeilenEintrag(const QTreeWidgetItem* Item) {
  // Reads back the entry pointer stored in the row's Qt::UserRole data.
  return Item == nullptr ? nullptr : static_cast<TEintrag*>(Item->data(0, Qt::UserRole).value<void*>());
}

void TfrmMain::SelektionAnzeigen() {
  QTreeWidgetItem* item = ListView1->currentItem();
  // Without a selected current item, ListView1SelectItem returns before UpdateControls, which is
  // why it is called again below.
  ListView1SelectItem(item, item != nullptr && item->isSelected());
  if (item == nullptr || !item->isSelected()) UpdateControls();
}

void TfrmMain::EintragAnzeigen(TEintrag* obEintrag) {
  // Redisplays only when the entry is the current one, using the row stored in the entry's Item.
  if (obEintrag != nullptr && obEintrag == AktuellerEintrag())
    ListView1SelectItem(static_cast<QTreeWidgetItem*>(obEintrag->Item), true);
}
