/*
 * Tests for TALKISNASDateiRAM, which reads NAS documents, stores each object under its gml:id and
 * its "adv:"-prefixed type, and rewrites references, coordinate systems and state-specific fields
 * along the way. The fixtures build documents with Bestandsdatenauszug, NASDokument and Member,
 * and environments with Umgebung in a ScratchDir. Lesen feeds one document string to a file
 * object. Every test creates the environment before the file object that points at it, then reads.
 * One file object can read several documents in turn, and the tests check what each later read
 * adds to or leaves alone in what the earlier reads stored.
 */
#include "datasources/nasdatei.h"

#include <gtest/gtest.h>

#include <set>

#include "datasources/tests/nasfixtures.h"

using namespace nasfixtures;

namespace {

// Builds an unprefixed parcel element with the given gml:id and inner XML. The assertions find it
// under "adv:AX_Flurstueck", so reading gives it the adv prefix.
std::string Flurstueck(const std::string& id, const std::string& inhalt = "") {
  return "<AX_Flurstueck gml:id=\"" + id + "\">" + inhalt + "</AX_Flurstueck>";
}

// For a null element the result stays empty, so callers can compare against an expected string
// without checking the element first.
RawBytes Attribut(const TQVTXMLElement* e, const char* name) {
  RawBytes s;
  if (e != nullptr) e->AttributeGet(name, s);
  return s;
}

// A type with no list counts as zero objects, so count assertions need no null check.
int TypAnzahl(TALKISNASDatei& d, const char* typ) {
  TALKISNASObjekttypListe* l = d.ObjekttypListeNameGet(typ);
  return l == nullptr ? 0 : l->Count();
}

}  // namespace

// The reader collects objects from members, from several features inside one member, from bare
// wfs:member elements and from the feature collection under additionalObjects. It skips the parcel
// inside the unknown "anderes" element and the person that has no gml:id.
TEST(NASDatei, StockExtractStoresObjectsByIdAndType) {
  ScratchDir dir;
  auto u = Umgebung(dir, qvtADV60);
  TALKISNASDateiRAM d(u.get());
  // the file's own prefix for the adv namespace does not matter
  const std::string doc = Bestandsdatenauszug(
      kNS60,
      Member(Flurstueck("DERP000000000001", "<flurstueckskennzeichen>A</flurstueckskennzeichen>")) +
          Member("<x:AX_Person xmlns:x=\"" + std::string(kNS60) + "\" gml:id=\"DERP000000000002\"/>") +
          Member("<AX_Person/>") +  // no gml:id: dropped
          Member(Flurstueck("DERP000000000003") + Flurstueck("DERP000000000004")) +
          "<wfs:member>" + Flurstueck("DERP000000000005") + "</wfs:member><anderes>" + Flurstueck("DERP000000000009") +
          "</anderes>"
          "<wfs:additionalObjects><wfs:FeatureCollection><wfs:member>" +
          Flurstueck("DERP000000000006") + "</wfs:member></wfs:FeatureCollection></wfs:additionalObjects>",
      "<antragsnummer>Antrag 1</antragsnummer><allgemeineAngaben><AX_K_Benutzungsergebnis><a>1</a>"
      "</AX_K_Benutzungsergebnis></allgemeineAngaben>");
  ASSERT_TRUE(Lesen(d, doc));
  EXPECT_EQ(d.ADVVersion(), qvtADV60);
  // Six objects are stored: ids 1 to 6. Id 9 sits outside any member and is not stored.
  EXPECT_EQ(d.ObjektAnzahl(), 6);
  // Five parcels (1, 3, 4, 5, 6) and one person (2), which was declared with its own prefix for
  // the same namespace.
  EXPECT_EQ(TypAnzahl(d, "adv:AX_Flurstueck"), 5);
  EXPECT_EQ(TypAnzahl(d, "adv:AX_Person"), 1);
  EXPECT_EQ(d.ObjekttypListeNameGet("AX_Flurstueck"), nullptr);  // names carry the prefix
  EXPECT_EQ(d.ObjekttypListeNameGet(""), nullptr);
  EXPECT_FALSE(d.ObjektExists("DERP000000000009"));

  // ObjektOpen accepts the full urn reference and the bare id and gives the same element. That
  // element is also the first entry of its type list, so the list keeps document order.
  TQVTXMLElement* f = d.ObjektOpen("urn:adv:oid:DERP000000000001");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f, d.ObjektOpen("DERP000000000001"));
  EXPECT_EQ(f, d.ObjekttypListeNameGet("adv:AX_Flurstueck")->ItemOpen(0));
  // An index past the end of a type list gives null rather than failing.
  EXPECT_EQ(d.ObjekttypListeNameGet("adv:AX_Flurstueck")->ItemOpen(5), nullptr);
  EXPECT_EQ(f->sElementName, "adv:AX_Flurstueck");
  EXPECT_NE(f->ChildFind("adv:flurstueckskennzeichen"), nullptr);
  // An empty id and a urn prefix with nothing after it find nothing.
  EXPECT_EQ(d.ObjektOpen(""), nullptr);
  EXPECT_EQ(d.ObjektOpen("urn:adv:oid:"), nullptr);
  EXPECT_FALSE(d.ObjektExists(""));
  EXPECT_TRUE(d.ObjektExists("DERP000000000006"));

  // The standard position system is kept twice, as the short name and as the full adv urn.
  EXPECT_EQ(d.sStandardsystemLage, "ETRS89_UTM32");
  EXPECT_EQ(d.sStandardsystemLageNAS, "urn:adv:crs:ETRS89_UTM32");
  EXPECT_EQ(d.sAntragsnummer, "Antrag 1");
  EXPECT_TRUE(d.oObjekteAusDBNachladen);
  // The general details are held as a separate XML tree whose root is the allgemeineAngaben
  // element, and its children are prefixed too.
  ASSERT_NE(d.obAllgemeineAngaben, nullptr);
  EXPECT_EQ(d.obAllgemeineAngaben->GetRoot()->sElementName, "adv:allgemeineAngaben");
  EXPECT_NE(d.obAllgemeineAngaben->GetRoot()->ChildFind("adv:AX_K_Benutzungsergebnis"), nullptr);

  // a second document: a known gml:id keeps the first object, the order number stays
  const std::string zweites = Bestandsdatenauszug(
      kNS601, Member(Flurstueck("DERP000000000001", "<neu/>") + Flurstueck("DERP000000000007")),
      "<antragsnummer>Antrag 2</antragsnummer>");
  // The second document uses the 6.0.1 namespace, which a 6.0 package accepts. Id 1 is already
  // held, so only id 7 is new: 7 objects, 6 parcels. The stored element gains no "neu" child, and
  // the order number and version stay those of the first read.
  ASSERT_TRUE(Lesen(d, zweites));
  EXPECT_EQ(d.ObjektAnzahl(), 7);
  EXPECT_EQ(TypAnzahl(d, "adv:AX_Flurstueck"), 6);
  EXPECT_EQ(d.ObjektOpen("DERP000000000001"), f);
  EXPECT_EQ(f->ChildFind("adv:neu"), nullptr);
  EXPECT_EQ(d.sAntragsnummer, "Antrag 1");
  EXPECT_EQ(d.ADVVersion(), qvtADV60);
}

// Each case gets a fresh file under its package and reads its documents in order. The read result
// and the presence of that document's object must both match the expected flag.
TEST(NASDatei, DocumentsAreAcceptedByVersion) {
  struct Fall {
    TALKISADVVersion paket;
    std::vector<std::pair<std::string, bool>> dokumente;  // root namespace, accepted
  };
  // A 6.0 package accepts 6.0 and 6.0.1 but refuses 7.1. A 6.0.1 package also accepts 6.0. A 7.1
  // package accepts only 7.1. The last row shows that an earlier refusal does not block a later
  // 7.1 document.
  const Fall faelle[] = {
      {qvtADV60, {{kNS60, true}, {kNS601, true}, {kNS71, false}, {kNS60, true}}},
      {qvtADV601, {{kNS601, true}, {kNS60, true}, {kNS71, false}}},
      {qvtADV71, {{kNS71, true}, {kNS60, false}, {"urn:irgendwas", false}}},
      // a refused document does not fix the file's version
      {qvtADV71, {{kNS60, false}, {kNS71, true}}},
  };
  ScratchDir dir;
  for (const Fall& fall : faelle) {
    auto u = Umgebung(dir, fall.paket);
    TALKISNASDateiRAM d(u.get());
    int n = 0;
    for (const auto& [ns, angenommen] : fall.dokumente) {
      // Each document gets its own id, so each existence check belongs to one read. With fewer
      // than ten documents per case, every id has 16 characters.
      const std::string id = "DERP00000000000" + AnsiIntToStr(n++);
      EXPECT_EQ(Lesen(d, Bestandsdatenauszug(ns, Member(Flurstueck(id)))), angenommen) << ns << " after " << fall.paket;
      EXPECT_EQ(d.ObjektExists(id), angenommen);
    }
  }
  // without a loaded package nothing is accepted
  TALKISNASUmgebung leer;
  TALKISNASDateiRAM d(&leer);
  EXPECT_FALSE(Lesen(d, Bestandsdatenauszug(kNS60, Member(Flurstueck("DERP000000000001")))));
  EXPECT_EQ(d.ADVVersion(), qvtADVUnbekannt);
}

// The root carries an explicit adv prefix. The version comes from the namespace bound to that
// prefix.
TEST(NASDatei, RootNamespaceFromAdvPrefixAndRefusedDocuments) {
  ScratchDir dir;
  auto u = Umgebung(dir, qvtADV601);
  TALKISNASDateiRAM d(u.get());
  const std::string mitPrefix =
      std::string("<adv:AX_Bestandsdatenauszug xmlns:adv=\"") + kNS601 + "\"" + kNASDeklarationen +
      "><adv:enthaelt><wfs:FeatureCollection>" + Member("<adv:AX_Flurstueck gml:id=\"DERP000000000001\"/>") +
      "</wfs:FeatureCollection></adv:enthaelt></adv:AX_Bestandsdatenauszug>";
  ASSERT_TRUE(Lesen(d, mitPrefix));
  EXPECT_EQ(d.ADVVersion(), qvtADV601);
  EXPECT_TRUE(d.ObjektExists("DERP000000000001"));

  // An unknown root type, a root without a feature collection, and a document cut off after 300
  // characters are each refused. None of them stores object 2.
  const std::string refused[] = {
      NASDokument("AX_Unbekannt", kNS60, Member(Flurstueck("DERP000000000002"))),
      NASDokument("AX_Bestandsdatenauszug", kNS60, Member(Flurstueck("DERP000000000002"))),  // no collection
      Bestandsdatenauszug(kNS60, Member(Flurstueck("DERP000000000002"))).substr(0, 300),     // broken XML
  };
  for (const std::string& doc : refused) EXPECT_FALSE(Lesen(d, doc));
  EXPECT_FALSE(d.ObjektExists("DERP000000000002"));
  // A missing file and a null stream are both reported as false.
  EXPECT_FALSE(d.NASDateiLaden(Utf8ToUString(dir.Path("fehlt.xml")), u"x"));
  EXPECT_FALSE(d.NASStreamLaden(nullptr, u"x"));

  // Reading from a file on disk follows the same path. A 6.0 document is accepted into a file
  // already read at 6.0.1.
  WriteBytes(dir.Path("datei.nas"), Bestandsdatenauszug(kNS60, Member(Flurstueck("DERP000000000003"))));
  EXPECT_TRUE(d.NASDateiLaden(Utf8ToUString(dir.Path("datei.nas")), u"x"));
  EXPECT_TRUE(d.ObjektExists("DERP000000000003"));
}

TEST(NASDatei, FeatureCollections) {
  ScratchDir dir;
  auto u = Umgebung(dir, qvtADV71);
  {
    TALKISNASDateiRAM d(u.get());
    // With a gml:FeatureCollection root, the two parcels inside the fixture's member are stored
    // and the one in a bare wfs:member is not, giving 2. The envelope entry with an empty srsName
    // is passed over, and the UTM33 one sets the standard system.
    const std::string gml = NASDokument(
        "gml:FeatureCollection", kNS71,
        "<gml:boundedBy><gml:Envelope><x srsName=\"\"/><y srsName=\"urn:adv:crs:ETRS89_UTM33\"/></gml:Envelope>"
        "</gml:boundedBy>" +
            Member(Flurstueck("DENW000000000001") + Flurstueck("DENW000000000002")) + "<wfs:member>" +
            Flurstueck("DENW000000000003") + "</wfs:member>");
    ASSERT_TRUE(Lesen(d, gml));
    EXPECT_EQ(d.ObjektAnzahl(), 2);
    EXPECT_EQ(d.sStandardsystemLage, "ETRS89_UTM33");
    EXPECT_TRUE(d.oObjekteAusDBNachladen);
  }
  {
    TALKISNASDateiRAM d(u.get());
    // The outer envelope's EPSG::25832 becomes ETRS89_UTM32 in both forms. The Point's EPSG::25833
    // inside the nested collection is rewritten in place to the adv urn for ETRS89_UTM33.
    const std::string wfs = NASDokument(
        "wfs:FeatureCollection", kNS71,
        "<wfs:boundedBy><gml:Envelope srsName=\"urn:ogc:def:crs:EPSG::25832\"/></wfs:boundedBy>"
        "<wfs:member><wfs:FeatureCollection><wfs:member>" +
            Flurstueck("DENW000000000001", "<gml:Point srsName=\"urn:ogc:def:crs:EPSG::25833\"/>") +
            "</wfs:member></wfs:FeatureCollection></wfs:member>");
    ASSERT_TRUE(Lesen(d, wfs));
    EXPECT_EQ(d.sStandardsystemLage, "ETRS89_UTM32");
    EXPECT_EQ(d.sStandardsystemLageNAS, "urn:adv:crs:ETRS89_UTM32");
    const TQVTXMLElement* p = d.ObjektOpen("DENW000000000001");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Attribut(p->ChildFind("gml:Point"), "srsName"), "urn:adv:crs:ETRS89_UTM33");
  }
  {
    TALKISNASDateiRAM d(u.get());
    // A root named only "FeatureCollection" is accepted but yields no objects.
    EXPECT_TRUE(Lesen(d, NASDokument("FeatureCollection", kNS71, Member(Flurstueck("DENW000000000001")))));
    EXPECT_EQ(d.ObjektAnzahl(), 0);
  }
  {
    // WFS 2.0 and NAS 7.1 put the feature right into the member: the parcel is the object,
    // not the polygon inside it.
    TALKISNASDateiRAM d(u.get());
    const std::string wfs = NASDokument(
        "wfs:FeatureCollection", kNS71,
        "<wfs:boundedBy><gml:Envelope srsName=\"urn:ogc:def:crs:EPSG::25832\"/></wfs:boundedBy><wfs:member>" +
            Flurstueck("DENW000000000001", "<position><gml:Polygon gml:id=\"P1\"><gml:exterior/></gml:Polygon>"
                                           "</position>") +
            "</wfs:member><wfs:member>" + Flurstueck("DENW000000000002") +
            "</wfs:member><wfs:member><wfs:FeatureCollection><wfs:member>" + Flurstueck("DENW000000000003") +
            "</wfs:member></wfs:FeatureCollection></wfs:member>");
    // Two direct members and one in a nested collection give three parcels. The polygon's gml:id
    // P1 is not stored as an object, and the polygon stays inside the parcel's position child.
    ASSERT_TRUE(Lesen(d, wfs));
    EXPECT_EQ(d.ObjektAnzahl(), 3);
    EXPECT_EQ(TypAnzahl(d, "adv:AX_Flurstueck"), 3);
    EXPECT_FALSE(d.ObjektExists("P1"));
    const TQVTXMLElement* p = d.ObjektOpen("DENW000000000001");
    ASSERT_NE(p, nullptr);
    EXPECT_NE(p->ChildFind("adv:position"), nullptr);
  }
}

TEST(NASDatei, CrsNamesAndCoordinateInformation) {
  // The short name drops the adv crs prefix or the part of a URL up to '#'. A plain "EPSG:" code
  // is returned unchanged.
  EXPECT_EQ(NASCRSKurzname("urn:adv:crs:DE_DHDN_3GK3"), "DE_DHDN_3GK3");
  EXPECT_EQ(NASCRSKurzname("http://www.opengis.net/gml/srs/epsg.xml#25832"), "25832");
  EXPECT_EQ(NASCRSKurzname("EPSG:25832"), "EPSG:25832");
  // The reference form is built only when the urn prefix is missing, and NASIDAusReferenz strips
  // that prefix again.
  EXPECT_EQ(NASReferenzAusID("urn:adv:oid:X"), "urn:adv:oid:X");
  EXPECT_EQ(NASReferenzAusID("X"), "urn:adv:oid:X");
  EXPECT_EQ(NASIDAusReferenz("urn:adv:oid:X"), "X");

  ScratchDir dir;
  auto u = Umgebung(dir, qvtADV60);
  TALKISNASDateiRAM d(u.get());
  // the last standard entry wins; one given as text counts too
  const std::string doc = NASDokument(
      "AX_Bestandsdatenauszug", kNS60,
      Koordinatenangaben("urn:adv:crs:ETRS89_UTM32") + Koordinatenangaben("urn:adv:crs:NICHT", false) +
          "<koordinatenangaben><AA_Koordinatenreferenzsystemangaben><crs> urn:adv:crs:DE_DHDN_3GK2 </crs>"
          "<standard>ja</standard></AA_Koordinatenreferenzsystemangaben></koordinatenangaben>"
          "<enthaelt><wfs:FeatureCollection/></enthaelt>");
  ASSERT_TRUE(Lesen(d, doc));
  EXPECT_EQ(d.sStandardsystemLage, "DE_DHDN_3GK2");
  EXPECT_EQ(d.sStandardsystemLageNAS, "urn:adv:crs:DE_DHDN_3GK2");
}

TEST(NASDatei, ImportCheckAndDeletions) {
  ScratchDir dir;
  // The extra rules map only AX_Person. The file takes the environment's package named "ADV" as
  // its rule package.
  auto u = Umgebung(dir, qvtADV60, Objekt("moxtBasis:AX_Person", "adv:AX_Person"));
  TALKISNASRegelpaket* p = u->RegelpaketGet("ADV");
  TALKISNASDateiRAM d(u.get());
  EXPECT_EQ(d.obRegelpaket, p);

  // without restriction every type with a gml:id is stored
  ASSERT_TRUE(Lesen(d, Bestandsdatenauszug(kNS60, Member("<AX_Gebaeude gml:id=\"DERP000000000001\"/>"))));
  EXPECT_TRUE(d.ObjektExists("DERP000000000001"));
  // Deleting a stored building is recorded. It is one of the two delete entries counted below.
  EXPECT_TRUE(d.DeleteEintragen("adv:AX_Gebaeude", "DERP000000000001", ""));

  // The person mapping loses its import option and the rules are set up again before the next
  // read. From then on the parcel is stored while both the person and the building are skipped.
  p->SucheObjektabbildungNASObjekt("AX_Person")->Optionen.reset(arnoImport);
  p->RegelnSetup();
  ASSERT_TRUE(Lesen(d, Bestandsdatenauszug(kNS60, Member(Flurstueck("DERP000000000002")) +
                                                      Member("<AX_Person gml:id=\"DERP000000000003\"/>") +
                                                      Member("<AX_Gebaeude gml:id=\"DERP000000000004\"/>"))));
  EXPECT_TRUE(d.ObjektExists("DERP000000000002"));
  EXPECT_FALSE(d.ObjektExists("DERP000000000003"));
  EXPECT_FALSE(d.ObjektExists("DERP000000000004"));

  // Deleting a type that is not imported still returns true but records nothing. An empty id is
  // skipped in the same way, so only the building and the parcel make up the count of 2.
  EXPECT_TRUE(d.DeleteEintragen("adv:AX_Person", "DERP000000000003", ""));  // not imported: not recorded
  EXPECT_TRUE(d.DeleteEintragen("adv:AX_Flurstueck", "DERP00000000000220100730T092847Z", "Fall1"));
  EXPECT_TRUE(d.DeleteEintragen("adv:AX_Flurstueck", "", "Fall1"));  // empty id: ignored
  EXPECT_EQ(d.ObjektAnzahlDelete(), 2);
  EXPECT_EQ(d.DeleteListeSuchen("adv:AX_Person", false), nullptr);
  // Delete entries are kept in one list per type. An id longer than 16 characters is split into
  // the gml:id and a trailing timestamp, which DatumZeit renders as day.month.year
  // hours:minutes:seconds.
  TALKISNASDeleteListe* l = d.DeleteListeSuchen("adv:AX_Flurstueck", false);
  ASSERT_NE(l, nullptr);
  ASSERT_EQ(l->Count(), 1);
  EXPECT_EQ(l->ItemOpen(1), nullptr);
  const TALKISNASDeleteItem* item = l->ItemOpen(0);
  EXPECT_EQ(item->sFallID, "Fall1");
  EXPECT_EQ(item->GMLID(), "DERP000000000002");
  EXPECT_EQ(item->Zeitstempel(), "20100730T092847Z");
  EXPECT_EQ(item->DatumZeit(), "30.07.2010 09:28:47");
  // A plain 16-character id has no timestamp, so both derived values are empty.
  const TALKISNASDeleteItem kurz("DERP000000000002", "");
  EXPECT_EQ(kurz.Zeitstempel(), "");
  EXPECT_EQ(kurz.DatumZeit(), "");

  // CAD-form objects have their own list and stay out of the hash
  auto e = std::make_unique<TQVTXMLElement>("adv:AX_Flurstueck");
  e->AttributeSet("gml:id", RawBytes("DERP000000000099"));
  // The element is handed over by unique_ptr, and a null one is refused. Its list, asked for with
  // the second flag true, is a different list from the type list of normally read objects.
  EXPECT_TRUE(d.TERAXObjektAufnehmen(std::move(e)));
  EXPECT_FALSE(d.TERAXObjektAufnehmen(nullptr));
  EXPECT_FALSE(d.ObjektExists("DERP000000000099"));
  ASSERT_NE(d.ObjekttypListeSuchen("adv:AX_Flurstueck", true, false), nullptr);
  EXPECT_NE(d.ObjekttypListeSuchen("adv:AX_Flurstueck", true, false), d.ObjekttypListeNameGet("adv:AX_Flurstueck"));
}

TEST(NASDatei, InverseReferences) {
  ScratchDir dir;
  // Buchungsstelle and Namensnummer name the inverse field the rule fills on the target. The
  // targets hold that field at their own paths: Buchungsblatt under liste, Person at top level,
  // Firma under kopf.
  const std::string regeln =
      Objekt("moxtBasis:AX_Buchungsstelle", "adv:AX_Buchungsstelle",
             Regel("Referenz", "moxtBasis:blatt", "adv:istBestandteilVon",
                   "<NASInversesReferenzFeld>bestehtAus</NASInversesReferenzFeld>")) +
      Objekt("moxtBasis:AX_Buchungsblatt", "adv:AX_Buchungsblatt",
             Regel("Zeichenkette", "moxtBasis:nr", "adv:buchungsblattnummer") +
                 Regel("ListeReferenz", "moxtBasis:stellen", "adv:liste.adv:bestehtAus")) +
      Objekt("moxtBasis:AX_Namensnummer", "adv:AX_Namensnummer",
             Regel("Referenz", "moxtBasis:person", "adv:benennt", "<NASInversesReferenzFeld>weistAuf</NASInversesReferenzFeld>")) +
      Objekt("moxtBasis:AX_Person", "adv:AX_Person", Regel("Referenz", "moxtBasis:nn", "adv:weistAuf")) +
      // the same field at another place in another type
      Objekt("moxtBasis:AX_Firma", "adv:AX_Firma", Regel("Referenz", "moxtBasis:nn", "adv:kopf.adv:weistAuf"));
  auto u = Umgebung(dir, qvtADV60, regeln);
  TALKISNASDateiRAM d(u.get());
  const std::string doc = Bestandsdatenauszug(
      kNS60,
      Member("<AX_Buchungsblatt gml:id=\"DEBL000000000001\"><liste><bestehtAus "
             "xlink:href=\"urn:adv:oid:DEST000000000001\"/></liste></AX_Buchungsblatt>") +
          Member("<AX_Buchungsstelle gml:id=\"DEST000000000001\"><istBestandteilVon "
                 "xlink:href=\"urn:adv:oid:DEBL000000000001\"/></AX_Buchungsstelle>") +
          Member("<AX_Buchungsstelle gml:id=\"DEST000000000002\"><istBestandteilVon "
                 "xlink:href=\"urn:adv:oid:DEBL000000000001\"/></AX_Buchungsstelle>") +
          Member("<AX_Buchungsstelle gml:id=\"DEST000000000003\"><istBestandteilVon "
                 "xlink:href=\"urn:adv:oid:DEBL000000000009\"/></AX_Buchungsstelle>") +
          // a name number with timestamp finds the person version of that time first
          Member("<AX_Namensnummer gml:id=\"DENN00000000000120100730T092847Z\"><benennt "
                 "xlink:href=\"urn:adv:oid:DEPE000000000001\"/></AX_Namensnummer>") +
          Member("<AX_Person gml:id=\"DEPE000000000001\"/>") +
          Member("<AX_Person gml:id=\"DEPE00000000000120100730T092847Z\"/>") +
          Member("<AX_Namensnummer gml:id=\"DENN000000000002\"><benennt "
                 "xlink:href=\"urn:adv:oid:DEPE000000000002\"/></AX_Namensnummer>") +
          Member("<AX_Person gml:id=\"DEPE000000000002\"><weistAuf xlink:href=\"urn:adv:oid:DENN000000000002\"/>"
                 "</AX_Person>") +
          Member("<AX_Namensnummer gml:id=\"DENN000000000003\"><benennt "
                 "xlink:href=\"urn:adv:oid:DEFI000000000001\"/></AX_Namensnummer>") +
          Member("<AX_Firma gml:id=\"DEFI000000000001\"/>"));
  ASSERT_TRUE(Lesen(d, doc));

  // The ids passed in narrow as the references are built. Afterwards DEBL…1, which gained a
  // reference, is gone. DEPE…2, whose reference was already there, and DEBL…9, which is not in the
  // store, remain.
  TAnsiStringList ignore;
  ignore.Add("DEBL000000000001");
  ignore.Add("DEPE000000000002");
  ignore.Add("DEBL000000000009");
  ASSERT_TRUE(d.InverseReferenzenErzeugen(&ignore));
  EXPECT_EQ(ignore.GetCommaText(), "DEPE000000000002,DEBL000000000009");

  // DEST…1 was already listed and DEST…2 is added. DEST…3 points to the missing sheet 9 and adds
  // nothing, so the sheet lists two entries.
  const std::vector<TQVTXMLElement*> stellen =
      NASElementeListenpfad(d.ObjektOpen("DEBL000000000001"), {"adv:liste", "adv:bestehtAus"});
  ASSERT_EQ(stellen.size(), 2u);  // the existing back reference is not repeated
  EXPECT_EQ(Attribut(stellen[0], "xlink:href"), "urn:adv:oid:DEST000000000001");
  EXPECT_EQ(Attribut(stellen[1], "xlink:href"), "urn:adv:oid:DEST000000000002");

  // The timestamped name number links to the person version with the same timestamp. The person
  // without a timestamp gets no weistAuf.
  EXPECT_EQ(NASReferenzGet(d.ObjektOpen("DEPE00000000000120100730T092847Z"), {"adv:weistAuf"}),
            "DENN00000000000120100730T092847Z");
  EXPECT_EQ(d.ObjektOpen("DEPE000000000001")->ChildFind("adv:weistAuf"), nullptr);
  EXPECT_EQ(NASReferenzGet(d.ObjektOpen("DEPE000000000002"), {"adv:weistAuf"}), "DENN000000000002");
  // The company gets the reference at its own rule path under kopf, not at top level.
  EXPECT_EQ(NASReferenzGet(d.ObjektOpen("DEFI000000000001"), {"adv:kopf", "adv:weistAuf"}), "DENN000000000003");
  EXPECT_EQ(d.ObjektOpen("DEFI000000000001")->ChildFind("adv:weistAuf"), nullptr);

  TALKISNASUmgebung ohne;
  TALKISNASDateiRAM leer(&ohne);
  leer.obRegelpaket = nullptr;
  // Without a rule package no references can be built, and the call reports false.
  EXPECT_FALSE(leer.InverseReferenzenErzeugen(nullptr));
}

TEST(NASDatei, ManyObjectsOfOneDocumentKeepTheFirstOfEveryIdInOrder) {
  // Thousands of objects of two types taking turns in runs, with ids met again later in the
  // document, an empty id and an id with a character beyond ASCII: the store holds what
  // taking them one after the other gives.
  ScratchDir dir;
  auto u = Umgebung(dir, qvtADV60);
  TALKISNASDateiRAM d(u.get());
  std::string members;
  std::vector<std::string> flurstuecke, personen;  // ids of the objects kept, by type
  std::set<std::string> gesehen;
  for (int i = 0; i < 6000; ++i) {
    // Types change every three objects. Each seventh object reuses an earlier id: i=6 is a parcel
    // with id DERP10003, which i=3 already gave to a person, so that parcel is dropped from both
    // lists.
    const bool oPerson = (i / 3) % 2 == 1;
    const std::string id = i % 7 == 6 ? "DERP" + std::to_string(10000 + i / 2) : "DERP" + std::to_string(10000 + i);
    const char* typ = oPerson ? "AX_Person" : "AX_Flurstueck";
    members += Member("<" + std::string(typ) + " gml:id=\"" + id + "\"><n>" + std::to_string(i) + "</n></" + typ + ">");
    // Only the first occurrence of an id goes into the expected lists, under the type of that
    // first object.
    if (gesehen.insert(id).second) (oPerson ? personen : flurstuecke).push_back(id);
  }
  // An object with an empty gml:id is still kept in its type list. The second id is UTF-8 and is
  // compared below in the store's single-byte form.
  members += Member("<AX_Person gml:id=\"\"/>") + Member("<AX_Person gml:id=\"DERP\xC3\xBC\"/>");
  ASSERT_TRUE(Lesen(d, Bestandsdatenauszug(kNS60, members)));
  personen.push_back("");
  personen.push_back("DERP\xFC");  // in the store's ANSI form
  ASSERT_EQ(TypAnzahl(d, "adv:AX_Flurstueck"), static_cast<int>(flurstuecke.size()));
  ASSERT_EQ(TypAnzahl(d, "adv:AX_Person"), static_cast<int>(personen.size()));
  EXPECT_EQ(d.ObjektAnzahl(), static_cast<int>(flurstuecke.size() + personen.size()));
  // Each type list must hold exactly the expected ids in order. Every non-empty id must lead back
  // through the id lookup to the same element.
  for (const auto& [typ, ids] : {std::pair{"adv:AX_Flurstueck", &flurstuecke}, std::pair{"adv:AX_Person", &personen}}) {
    TALKISNASObjekttypListe* l = d.ObjekttypListeNameGet(typ);
    for (std::size_t k = 0; k < ids->size(); ++k) {
      TQVTXMLElement* e = l->ItemOpen(static_cast<int>(k));
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(Attribut(e, "gml:id"), (*ids)[k]) << typ << " " << k;
      if (!(*ids)[k].empty()) {
        EXPECT_EQ(d.ObjektOpen((*ids)[k]), e) << (*ids)[k];
      }
    }
  }
  // the first object of a repeated id is kept: DERP10003 came as object 3, again as 7
  TQVTXMLElement* e = d.ObjektOpen("DERP10003");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->ChildFind("adv:n")->tValue.AnsiStringGet(), "3");
}

TEST(NASDatei, IdTableKeepsTheFirstObjectOfEveryId) {
  // Ids of many lengths (empty, short, 16 and 32 characters, past a text block), enough of
  // them to grow the table several times; every one is found afterwards and names its own
  // object.
  TALKISNASIDTabelle t;
  std::vector<std::string> ids;
  // Ids take i modulo 41 leading 'D's plus the number, e.g. i=17 gives seventeen 'D's then "17",
  // and i=41 gives just "41".
  for (int i = 0; i < 30000; ++i) ids.push_back(std::string(static_cast<std::size_t>(i % 41), 'D') + std::to_string(i));
  ids.push_back("");
  ids.push_back(std::string(70000, 'x'));
  std::vector<TQVTXMLElement*> objekte;
  for (const std::string& id : ids) {
    auto e = std::make_unique<TQVTXMLElement>("adv:AX_Person");
    objekte.push_back(e.get());
    // A successful insert takes the object out of the caller's unique_ptr and leaves it null.
    ASSERT_TRUE(t.Aufnehmen(id, e));
    EXPECT_EQ(e, nullptr);
  }
  EXPECT_EQ(t.Anzahl(), ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(t.Suchen(ids[i]), objekte[i]) << i;
  // a held id keeps its object; the new one stays with the caller
  auto zweites = std::make_unique<TQVTXMLElement>("adv:AX_Person");
  // A duplicate insert returns false, and ownership stays with the caller.
  EXPECT_FALSE(t.Aufnehmen(ids[17], zweites));
  EXPECT_NE(zweites, nullptr);
  EXPECT_EQ(t.Suchen(ids[17]), objekte[17]);
  // These are near misses or unused ids: "D" (i=1 is "D1"), "DD17" (i=17 has seventeen 'D's),
  // "5000" (i=5000 has 39 'D's). An empty table finds nothing.
  for (const char* fehlt : {"D", "DD17", "5000", "DERP000000000001"}) EXPECT_EQ(t.Suchen(fehlt), nullptr) << fehlt;
  EXPECT_EQ(TALKISNASIDTabelle().Suchen("x"), nullptr);
}

TEST(NASDatei, PathsToAnElementAndToItsParent) {
  TQVTXMLElement wurzel("adv:AX_Flurstueck");
  TQVTXMLElement* a = wurzel.ChildNew("adv:a");
  TQVTXMLElement* b = a->ChildNew("adv:b");
  b->ChildNew("adv:c");
  const struct {
    std::vector<RawBytes> pfad;
    const TQVTXMLElement* element;
    const TQVTXMLElement* eltern;
  } faelle[] = {
      {{"adv:a"}, a, &wurzel},
      {{"adv:a", "adv:b"}, b, a},
      {{"adv:a", "adv:b", "adv:c"}, b->GetChild(0), b},
      {{"adv:a", "adv:x", "adv:c"}, nullptr, nullptr},  // a missing step
      {{"adv:a", "adv:x"}, nullptr, a},                   // only the last name is missing
      {{"", "adv:b"}, nullptr, nullptr},                  // an empty name
      {{"adv:x"}, nullptr, &wurzel},
      {{}, nullptr, nullptr},
  };
  // NASElementPfad follows child names step by step. NASElternPfad returns the element that would
  // hold the last name once all earlier steps exist. An empty name or empty path yields null from
  // both.
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.pfad.empty() ? RawBytes("<leer>") : f.pfad.back());
    EXPECT_EQ(NASElementPfad(&wurzel, f.pfad, false), f.element);
    EXPECT_EQ(NASElternPfad(&wurzel, f.pfad), f.eltern);
  }
  EXPECT_EQ(NASElternPfad(nullptr, {"adv:a"}), nullptr);
  // With the create flag false, neither lookup adds children.
  EXPECT_EQ(wurzel.GetChildCount(), 1);  // nothing was created
}

TEST(NASDatei, StateSpecificReading) {
  ScratchDir dir;
  {
    // For blBW a root element in a state namespace is accepted without storing objects, and the
    // version is still set from the package.
    auto u = Umgebung(dir, qvtADV601, "", blBW);
    TALKISNASDateiRAM d(u.get());
    const std::string grenze =
        "<bw:Gebietsgrenze xmlns:bw=\"urn:bw\"><x/></bw:Gebietsgrenze>";
    EXPECT_TRUE(Lesen(d, grenze));
    EXPECT_EQ(d.ObjektAnzahl(), 0);
    EXPECT_EQ(d.ADVVersion(), qvtADV601);
  }
  {
    // order numbers: Lower Saxony skips "pro"/"prod", Saxony reads none
    auto ni = Umgebung(dir, qvtADV60, "", blNI);
    TALKISNASDateiRAM d(ni.get());
    // The file starts with no order number, so the second read in the same file can set "4711".
    ASSERT_TRUE(Lesen(d, Bestandsdatenauszug(kNS60, "", "<antragsnummer>PROD</antragsnummer>")));
    EXPECT_EQ(d.sAntragsnummer, "");
    ASSERT_TRUE(Lesen(d, Bestandsdatenauszug(kNS60, "", "<antragsnummer>4711</antragsnummer>")));
    EXPECT_EQ(d.sAntragsnummer, "4711");
    auto sn = Umgebung(dir, qvtADV60, "", blSN);
    TALKISNASDateiRAM s(sn.get());
    // For blSN no order number is taken at all.
    ASSERT_TRUE(Lesen(s, Bestandsdatenauszug(kNS60, "", "<antragsnummer>4711</antragsnummer>")));
    EXPECT_EQ(s.sAntragsnummer, "");
  }
  {
    // Hesse: Smallworld's comment becomes the use parameter when that is blank
    auto he = Umgebung(dir, qvtADV60, "", blHE);
    TALKISNASDateiRAM d(he.get());
    std::string doc = Bestandsdatenauszug(
        kNS60, "", "<allgemeineAngaben><AX_K_Benutzungsergebnis/></allgemeineAngaben>");
    // The comment is placed after the first line of the generated document. Reading copies its
    // text into the usage parameter, which the root has not got.
    doc.insert(doc.find('\n') + 1, "<!-- Generated by Smallworld NRM ALKIS -->\n");
    ASSERT_TRUE(Lesen(d, doc));
    ASSERT_NE(d.obAllgemeineAngaben, nullptr);
    RawBytes s;
    d.obAllgemeineAngaben->GetRoot()->ChildValueGet(
        std::vector<RawBytes>{"adv:AX_K_Benutzungsergebnis", "adv:benutzungsparameter"}, s);
    EXPECT_NE(s.find("Generated by Smallworld NRM ALKIS"), RawBytes::npos);
  }
}

TEST(NASDatei, PublicStockExtract) {
  const std::string datei = std::string(QVT_TESTDATA) + "/nas/rlp-gm2566-owner-excerpt.xml";
  // The test is skipped when the sample file is not present in the test data.
  if (!std::filesystem::exists(datei)) GTEST_SKIP() << "no test data";
  ScratchDir dir;
  auto u = Umgebung(dir, qvtADV60);
  TALKISNASDateiRAM d(u.get());
  ASSERT_TRUE(d.NASDateiLaden(Utf8ToUString(datei), u"Lese"));
  // 79 objects in all, among them 5 parcels, 15 persons and 13 addresses.
  EXPECT_EQ(d.ObjektAnzahl(), 79);
  EXPECT_EQ(TypAnzahl(d, "adv:AX_Flurstueck"), 5);
  EXPECT_EQ(TypAnzahl(d, "adv:AX_Person"), 15);
  EXPECT_EQ(TypAnzahl(d, "adv:AX_Anschrift"), 13);
  EXPECT_EQ(d.sStandardsystemLage, "ETRS89_UTM32");
  const TQVTXMLElement* f = d.ObjektOpen("DERP1234000002DE");
  ASSERT_NE(f, nullptr);
  EXPECT_NE(f->ChildFind("adv:istGebucht"), nullptr);
}
