// The program started on a NAS file with -flurstuecke: the list holds every parcel's owners.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFocusEvent>
#include <QPushButton>
#include <QTreeWidget>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>

#include "datasources/defs.h"
#include "platform/ado/ado.h"
#include "datasources/cad/teraxautomation.h"
#include "platform/rtl.h"
#include "transfer/hauptfenster.h"
#include "transfer/namensabgleich.h"
#include "transfer/tests/hauptfenster_fixture.h"
#include "transfer/tests/meldungen_qtapp.h"
#include "transfer/tests/officedb.h"

namespace fs = std::filesystem;

namespace {

// Builds an empty element whose xlink:href is "urn:adv:oid:" followed by the object id. Every link
// between features in the generated file is made this way, so a mistyped id leaves the link
// pointing nowhere instead of failing here.
std::string Ref(const std::string& name, const std::string& id) {
  return "<" + name + " xlink:href=\"urn:adv:oid:" + id + "\"/>";
}

// Wraps inhalt in a gml:featureMember that holds one feature of type typ with gml:id set to id.
// The closing tag repeats typ, so typ must be a bare element name without attributes.
std::string Member(const std::string& typ, const std::string& id, const std::string& inhalt) {
  return "<gml:featureMember><" + typ + " gml:id=\"" + id + "\">" + inhalt + "</" + typ + "></gml:featureMember>";
}

// A square parcel of 20 m at the easting e, booked on `buchung`.
std::string Flurstueck(const std::string& id, const std::string& zaehler, int e, const std::string& buchung) {
  // Formats one vertex as "x y " with a trailing space, so the joined vertices form a
  // whitespace-separated posList.
  auto p = [](int x, int y) { return std::to_string(x) + " " + std::to_string(y) + " "; };
  // All parcels share this northing and only the easting e moves them. For e = 350000 the ring
  // runs through 350000 5500000, 350020 5500000, 350020 5500020 and 350000 5500020, then repeats
  // the first vertex so that five points close it.
  const int n = 5500000;
  // The gemarkungsnummer 1234 matches the key of district 3 that SetUp enters in the office, which
  // lets the write fill GBAuftragGemarkung. Flur 3 comes back in that table's Flur column.
  return Member("AX_Flurstueck", id,
                "<gemarkung><AX_Gemarkung_Schluessel><land>07</land><gemarkungsnummer>1234</gemarkungsnummer>"
                "</AX_Gemarkung_Schluessel></gemarkung><flurnummer>3</flurnummer><flurstuecksnummer>"
                "<AX_Flurstuecksnummer><zaehler>" +
                    zaehler +
                    "</zaehler></AX_Flurstuecksnummer></flurstuecksnummer><position><gml:Polygon "
                    "srsName=\"urn:adv:crs:ETRS89_UTM32\"><gml:exterior><gml:LinearRing><gml:posList>" +
                    p(e, n) + p(e + 20, n) + p(e + 20, n + 20) + p(e, n + 20) + p(e, n) +
                    "</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon></position>" +
                    Ref("istGebucht", buchung));
}

// A booking on sheet blatt with type code art and running number 1. When an is given, it also
// links "an" another booking, so a booking can hang off a parcel's booking even though no parcel
// points at it.
std::string Buchung(const std::string& id, const std::string& art, const std::string& blatt,
                    const std::string& an = "") {
  return Member("AX_Buchungsstelle", id,
                "<buchungsart>" + art + "</buchungsart><laufendeNummer>1</laufendeNummer>" +
                    Ref("istBestandteilVon", blatt) + (an.empty() ? "" : Ref("an", an)));
}

// The sheet mark is "07123400" followed by nummer: nummer "0000001" gives "071234000000001", which
// is the value the tests expect in the sheet column and in Buchungsblattkennzeichen.
std::string Blatt(const std::string& id, const std::string& nummer) {
  return Member("AX_Buchungsblatt", id,
                "<buchungsblattkennzeichen>07123400" + nummer + "</buchungsblattkennzeichen>");
}

// Emits a name number that links the person to sheet blatt, then the person itself. The link to
// the sheet sits on the name number, so each owner on a sheet needs a name number of its own.
std::string Eigentuemer(const std::string& nn, const std::string& blatt, const std::string& person,
                        const std::string& vorname, const std::string& nachname, const std::string& anschrift = "") {
  std::string s = Member("AX_Namensnummer", nn, Ref("istBestandteilVon", blatt) + Ref("benennt", person)) +
                  Member("AX_Person", person,
                         "<nachnameOderFirma>" + nachname + "</nachnameOderFirma><vorname>" + vorname + "</vorname>" +
                             (anschrift.empty() ? "" : Ref("hat", anschrift)));
  // Only an owner given an address id gets an AX_Anschrift and a "hat" link. The test lists the
  // others with a composite key in place of an address id, and after the write their postcode and
  // town are "-".
  if (!anschrift.empty())
    s += Member("AX_Anschrift", anschrift,
                "<ort_Post>Mainz</ort_Post><postleitzahlPostzustellung>55116</postleitzahlPostzustellung>"
                "<strasse>Rheinstra\xC3\x9F" "e</strasse><hausnummer>3</hausnummer>");
  return s;
}

// Two parcels: the first with two owners on its sheet, the second with one owner and a
// hereditary building right booked "an" its booking.
std::string NASDatei() {
  // F001 is booked on B001 (sheet S001, two owners) and F002 on B002 (sheet S002, one owner). B003
  // on sheet S003 is linked "an" B002, so its owner is expected for F002 as well. That gives four
  // owner rows for two parcels.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<AX_Bestandsdatenauszug "
         "xmlns=\"http://www.adv-online.de/namespaces/adv/gid/6.0\" xmlns:gml=\"http://www.opengis.net/gml/3.2\" "
         "xmlns:xlink=\"http://www.w3.org/1999/xlink\" xmlns:wfs=\"http://www.adv-online.de/namespaces/adv/gid/wfs\">"
         "<koordinatenangaben><AA_Koordinatenreferenzsystemangaben><crs xlink:href=\"urn:adv:crs:ETRS89_UTM32\"/>"
         "<standard>true</standard></AA_Koordinatenreferenzsystemangaben></koordinatenangaben>"
         "<enthaelt><wfs:FeatureCollection>" +
         Flurstueck("DERP00000000F001", "11", 350000, "DERP00000000B001") +
         Flurstueck("DERP00000000F002", "12", 350100, "DERP00000000B002") +
         Buchung("DERP00000000B001", "1100", "DERP00000000S001") + Buchung("DERP00000000B002", "1100", "DERP00000000S002") +
         Buchung("DERP00000000B003", "2101", "DERP00000000S003", "DERP00000000B002") +
         Blatt("DERP00000000S001", "0000001") + Blatt("DERP00000000S002", "0000002") +
         Blatt("DERP00000000S003", "0000003") +
         Eigentuemer("DERP00000000N001", "DERP00000000S001", "DERP00000000P001", "Eva", "Berg", "DERP00000000A001") +
         Eigentuemer("DERP00000000N002", "DERP00000000S001", "DERP00000000P002", "Jan", "Berg") +
         Eigentuemer("DERP00000000N003", "DERP00000000S002", "DERP00000000P003", "Ute", "Tal") +
         Eigentuemer("DERP00000000N004", "DERP00000000S003", "DERP00000000P004", "Max", "Erb") +
         "</wfs:FeatureCollection></enthaelt></AX_Bestandsdatenauszug>\n";
}

// The program outside the CAD, with an office database of one job and the parcels' district.
class HauptfensterNAS : public THauptfensterTest {
 protected:
  // Skipped without the SQLite ODBC driver, because the office database is a SQLite file reached
  // through that driver.
  void SetUp() override {
    if (SqliteDriver().empty()) GTEST_SKIP() << "SQLite3 ODBC driver not installed";
    UmgebungAnlegen("qvthauptfensternas");
    // Job 5, address type 5 and district 3 with key '1234' are the ids the write is expected to
    // put into GBAuftragAdresse and GBAuftragGemarkung.
    Ausfuehren(BueroAnlegen(), {u"INSERT INTO GBAuftrag (ID, Nummer) VALUES (5, 'A-1');",
                                u"INSERT INTO GBAdresstyp (ID, Kurzname, Name, Sortierung) VALUES (5, 'EI', "
                                u"'Eigent\u00FCmer', 1);",
                                u"INSERT INTO GBGemarkung (ID, Name, Schl\u00FCssel) VALUES (3, 'Feld', '1234');"});
    // The temporary ofstream is flushed and closed at the end of the statement, so the file is
    // complete before a test starts the window on it.
    std::ofstream(dir / "nas.xml") << NASDatei();
  }
};

}  // namespace

TEST_F(HauptfensterNAS, StartOnANASFileWithEveryParcelsOwners) {
  // -flurstuecke asks at start for the owners of every parcel in the file.
  Starten({u"-e", U(dir / "nas.xml"), u"-flurstuecke"});
  ASSERT_TRUE(frm->isVisible());
  // gtest builds the streamed message only when the expectation fails, so front() is read only
  // when at least one message exists.
  EXPECT_TRUE(meldungen.empty()) << UStringToUtf8(meldungen.front());
  EXPECT_TRUE(dialoge.empty());
  EXPECT_FALSE(frm->oLock);
  // The state comes from the parcels read, since no CAD is involved.
  EXPECT_EQ(AktuellesBundesland, blRP);

  // One row per owner: parcel number, name, parcel, person and address id, sheet mark.
  std::vector<std::string> zeilen;
  // Each row keeps its TEintrag as a void pointer under UserRole and the number of its status
  // image under UserRole+1. Every row must be checked and show the image for a new address,
  // because the office holds no addresses yet.
  for (int i = 0; i < frm->ListView1->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = frm->ListView1->topLevelItem(i);
    const auto* e = static_cast<const TEintrag*>(item->data(0, Qt::UserRole).value<void*>());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(item->checkState(0), Qt::Checked);
    EXPECT_EQ(item->data(0, Qt::UserRole + 1).toInt(), ciBildNeu);
    // Columns 1 to 5 hold parcel number, "last name, first name", parcel id, person id and address
    // key. The sheet mark has no column, so it is read from the entry.
    zeilen.push_back(item->text(1).toStdString() + " | " + item->text(2).toStdString() + " | " +
                     item->text(3).toStdString() + " | " + item->text(4).toStdString() + " | " +
                     item->text(5).toStdString() + " | " + UStringToUtf8(e->Buchungsblattkennzeichen));
  }
  // Sorted because the row order depends on the sorting option, so the comparison checks content
  // only.
  std::sort(zeilen.begin(), zeilen.end());
  // The address key is the address id when the person has one, otherwise "parcel id|+|person id".
  // The owner on sheet ...003 appears under parcel 12, reached through the booking linked "an"
  // B002.
  EXPECT_EQ(zeilen, (std::vector<std::string>{
                        "11 | Berg, Eva | DERP00000000F001 | DERP00000000P001 | DERP00000000A001 | 071234000000001",
                        "11 | Berg, Jan | DERP00000000F001 | DERP00000000P002 | DERP00000000F001|+|DERP00000000P002 | "
                        "071234000000001",
                        "12 | Erb, Max | DERP00000000F002 | DERP00000000P004 | DERP00000000F002|+|DERP00000000P004 | "
                        "071234000000003",
                        "12 | Tal, Ute | DERP00000000F002 | DERP00000000P003 | DERP00000000F002|+|DERP00000000P003 | "
                        "071234000000002",
                    }));
  // Four entries in obListEintraege for the four rows of the list view.
  EXPECT_EQ(frm->obListEintraege->Count(), 4);
  EXPECT_TRUE(frm->btnWriteToDB->isEnabled());

  // Written: an address per owner, assigned to the job, and the owner's parcel in the district.
  frm->btnWriteToDBClick();
  for (const UString& m : meldungen) ADD_FAILURE() << UStringToUtf8(m);
  EXPECT_TRUE(dialoge.empty());
  // Only the owner with an address gets postcode, town, street and house number. The others store
  // "-" for postcode and town and leave street and house number empty.
  EXPECT_EQ(Zeilen(u"SELECT Vorname, Nachname, PLZ, Ort, Strasse, Hausnr FROM GBAdresse ORDER BY Nachname, Vorname"),
            (std::vector<std::string>{"Eva | Berg | 55116 | Mainz | Rheinstra\xC3\x9F" "e | 3",
                                      "Jan | Berg | - | - |  | ", "Max | Erb | - | - |  | ",
                                      "Ute | Tal | - | - |  | "}));
  // Every person is assigned to job 5 with type 5 and keeps its NAS id in GMLID, so ordering by
  // GMLID gives P001 to P004.
  EXPECT_EQ(Zeilen(u"SELECT a.Vorname, aa.[#Auftrag], aa.[#Adresstyp], aa.GMLID FROM GBAuftragAdresse aa "
                   u"JOIN GBAdresse a ON a.ID = aa.[#Adresse] ORDER BY aa.GMLID"),
            (std::vector<std::string>{"Eva | 5 | 5 | DERP00000000P001", "Jan | 5 | 5 | DERP00000000P002",
                                      "Ute | 5 | 5 | DERP00000000P003", "Max | 5 | 5 | DERP00000000P004"}));
  // The second sort key, column 1 (first name), orders the two persons sharing F001 and the two
  // sharing F002. Each row carries district 3, found through key 1234, then flur 3 and the parcel
  // number.
  EXPECT_EQ(Zeilen(u"SELECT a.Vorname, f.[#Auftrag], f.[#Gemarkung], f.Flur, f.Flurst\u00FCck, "
                   u"f.Buchungsblattkennzeichen, f.GMLID FROM GBAuftragGemarkung f "
                   u"JOIN GBAdresse a ON a.ID = f.[#Adresse] ORDER BY f.GMLID, 1"),
            (std::vector<std::string>{"Eva | 5 | 3 | 3 | 11 | 071234000000001 | DERP00000000F001",
                                      "Jan | 5 | 3 | 3 | 11 | 071234000000001 | DERP00000000F001",
                                      "Max | 5 | 3 | 3 | 12 | 071234000000003 | DERP00000000F002",
                                      "Ute | 5 | 3 | 3 | 12 | 071234000000002 | DERP00000000F002"}));
  // Written rows are unchecked, and with nothing checked the write button is disabled.
  for (int i = 0; i < frm->ListView1->topLevelItemCount(); ++i)
    EXPECT_EQ(frm->ListView1->topLevelItem(i)->checkState(0), Qt::Unchecked) << i;
  EXPECT_FALSE(frm->btnWriteToDB->isEnabled());
}

// A click on the job box opens its popup, which takes the focus from the box (the job is
// shown again), and the job chosen in the popup comes while the addresses of the job are
// still read, as that reading lets events through. Each job is shown once: the list holds
// every entry once and a write enters every owner once.
TEST_F(HauptfensterNAS, AJobChosenWhileTheJobIsShownListsEveryEntryOnce) {
  // A second job, so the box has another job to switch to.
  Ausfuehren(dir / "office.sqlite", {u"INSERT INTO GBAuftrag (ID, Nummer) VALUES (7, 'B-2');"});
  Starten({u"-e", U(dir / "nas.xml"), u"-flurstuecke"});
  ASSERT_TRUE(frm->isVisible());
  ASSERT_FALSE(frm->oLock);
  ASSERT_EQ(frm->ComboBox1->count(), 2);
  ASSERT_EQ(frm->ListView1->topLevelItemCount(), 4);
  // Picks the job not currently shown and reads its id from the TGBAuftrag pointer the box keeps
  // as item data.
  const int iAndererAuftrag = frm->ComboBox1->currentIndex() == 0 ? 1 : 0;
  const int iAnderesID =
      static_cast<TGBAuftrag*>(frm->ComboBox1->itemData(iAndererAuftrag).value<void*>())->AuftragsID;

  // What the popup does with the click on a job: it goes and the box reports the job.
  QMetaObject::invokeMethod(
      frm->ComboBox1,
      [this, iAndererAuftrag] {
        // Queued, this runs only when events are next processed, which happens inside the address
        // reading that the focus-out below starts. It hides the popup, selects the other job and
        // emits activated as a user's choice would.
        frm->ComboBox1->hidePopup();
        frm->ComboBox1->setCurrentIndex(iAndererAuftrag);
        emit frm->ComboBox1->activated(iAndererAuftrag);
      },
      Qt::QueuedConnection);
  // Sent synchronously, the focus-out with PopupFocusReason makes the window show the current job
  // again. Its address reading lets the queued choice run in the middle of that.
  QFocusEvent verlassen(QEvent::FocusOut, Qt::PopupFocusReason);
  QCoreApplication::sendEvent(frm->ComboBox1, &verlassen);
  // Drains whatever events the interrupted reading left, including the showing of the chosen job.
  QCoreApplication::processEvents();

  // The chosen job must win over the one that was being shown when the choice arrived.
  ASSERT_EQ(frm->AusgewaehlterAuftrag()->AuftragsID, iAnderesID);
  EXPECT_EQ(frm->ListView1->topLevelItemCount(), 4);
  EXPECT_EQ(frm->obListEintraege->Count(), 4);
  // Every row's entry must point back at that very row through its Item field.
  for (int i = 0; i < frm->ListView1->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* row = frm->ListView1->topLevelItem(i);
    EXPECT_EQ(TfrmMain::ZeilenEintrag(row)->Item, row) << i;
  }

  // A duplicated entry would write an owner twice, so the test expects four addresses, four
  // assignments to the chosen job and four parcel rows.
  frm->btnWriteToDBClick();
  for (const UString& m : meldungen) ADD_FAILURE() << UStringToUtf8(m);
  EXPECT_EQ(Zeilen(u"SELECT Vorname, Nachname FROM GBAdresse ORDER BY Nachname, Vorname"),
            (std::vector<std::string>{"Eva | Berg", "Jan | Berg", "Max | Erb", "Ute | Tal"}));
  EXPECT_EQ(Zeilen(u"SELECT a.Vorname, aa.[#Auftrag] FROM GBAuftragAdresse aa "
                   u"JOIN GBAdresse a ON a.ID = aa.[#Adresse] ORDER BY aa.GMLID"),
            (std::vector<std::string>{"Eva | " + std::to_string(iAnderesID), "Jan | " + std::to_string(iAnderesID),
                                      "Ute | " + std::to_string(iAnderesID), "Max | " + std::to_string(iAnderesID)}));
  EXPECT_EQ(Zeilen(u"SELECT COUNT(*) FROM GBAuftragGemarkung"), std::vector<std::string>{"4"});
}
