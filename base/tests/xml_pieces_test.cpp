// A large file read in pieces on several threads gives the document a read in one go gives,
// whatever the later part holds: what the pieces cannot read alone falls back to one reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "base/qvtstreams.h"
#include "base/qvtxml.h"
#include "platform/streams.h"
#include "platform/ustring.h"

namespace {

// Number of feature members per test document; the reads below expect the collection to hold this
// many children.
constexpr int kObjekte = 1500;

// A stock extract in outline: root with declarations, an envelope, and a feature collection
// of kObjekte members. Every 97th member (from the 300th on) gets sStoerung in place of its
// object, so that some land near the pieces' starts. With oDeklarationen every object
// declares the namespaces once more, as some producers write them.
std::string Dokument(const std::string& sStoerung, bool oDeklarationen, const std::string& sNachWurzel = "") {
  std::string s =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<AX_Bestandsdatenauszug xmlns=\"http://www.adv-online.de/namespaces/adv/gid/7.1\" "
      "xmlns:gml=\"http://www.opengis.net/gml/3.2\" xmlns:wfs=\"http://www.adv-online.de/namespaces/adv/gid/wfs\" "
      "xmlns:xlink=\"http://www.w3.org/1999/xlink\">\n"
      "  <koordinatenangaben><crs xlink:href=\"urn:adv:crs:ETRS89_UTM32\"/></koordinatenangaben>\n"
      "  <enthaelt>\n  <wfs:FeatureCollection gml:id=\"fc\">\n";
  for (int i = 0; i < kObjekte; ++i) {
    // From 300 on, every multiple of 97 is replaced (388, 485, … 1455), twelve members in all.
    if (i >= 300 && i % 97 == 0) {
      s += sStoerung;
      continue;
    }
    s += "    <gml:featureMember>\n      <AX_Person";
    if (oDeklarationen)
      s += " xmlns=\"http://www.adv-online.de/namespaces/adv/gid/7.1\" xmlns:gml=\"http://www.opengis.net/gml/3.2\"";
    s += " gml:id=\"DEPE" + std::to_string(i) + "\">\n"
         "        <nachnameOderFirma>M\xC3\xBCller &amp; S\xC3\xB6hne " + std::to_string(i) + "</nachnameOderFirma>\n"
         "        <hat xlink:href=\"urn:adv:oid:DEAN" + std::to_string(i) + "\"/>\n"
         "        <bemerkung><![CDATA[a <b> c]]></bemerkung>\n"
         "        <!-- Person " + std::to_string(i) + " -->\n"
         "      </AX_Person>\n    </gml:featureMember>\n";
  }
  // sNachWurzel lets a case add text after the root's end tag.
  s += "  </wfs:FeatureCollection>\n  </enthaelt>\n</AX_Bestandsdatenauszug>\n" + sNachWurzel;
  return s;
}

// Result of one read: whether XMLFromStream succeeded, the document written back as text, and the
// piece count GetTeileGelesen reports.
struct TErgebnis {
  bool oGelesen = false;
  std::string sText;
  int iTeile = 0;
};

// Reads datei with liTeilenAb as the size threshold for reading in pieces and iTeile as the most
// pieces allowed. Whitespace is kept completely, so the written text shows any difference in how
// text nodes were read.
TErgebnis Lesen(const std::filesystem::path& datei, std::int64_t liTeilenAb, int iTeile, bool oKommentare) {
  TQVTXML doc;
  doc.SetWhiteSpaces(qvtxwsPreserveComplete);
  doc.SetKommentare(oKommentare);
  doc.liTeilenAb = liTeilenAb;
  doc.iTeileHoechstens = iTeile;
  TFileStream strom(Utf8ToUString(datei.string()), static_cast<Word>(fmOpenRead | fmShareDenyNone));
  TErgebnis e;
  e.oGelesen = doc.XMLFromStream(&strom);
  e.iTeile = doc.GetTeileGelesen();
  if (doc.HasRoot()) {
    RawBytes text;
    QVTAnsiStringStream aus(&text);
    // Both documents are compared by writing them out with a declaration, so the piecewise reader
    // must give byte-identical output to the one-pass reader.
    doc.XMLToStream(&aus, true);
    e.sText = text;
  }
  return e;
}

class XmlPieces : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "qvtxmlteile-XXXXXX").string();
    // mkdtemp replaces the X's in place, which needs the writable buffer that data() gives.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    ordner_ = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(ordner_, ec);
  }
  std::filesystem::path Schreiben(const std::string& text) {
    // Each call writes a new numbered file, so the cases in one test do not overwrite each other.
    const std::filesystem::path p = ordner_ / ("d" + std::to_string(++n_) + ".xml");
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }

  std::filesystem::path ordner_;
  int n_ = 0;
};

TEST_F(XmlPieces, SameDocumentAsInOneGo) {
  const std::string kMitglied =
      "    <gml:featureMember><AX_Anschrift gml:id=\"x\"><ort>Mainz</ort></AX_Anschrift></gml:featureMember>\n";
  struct TFall {
    const char* sName;
    std::string sStoerung;
    bool oDeklarationen;
    std::string sNachWurzel;
    bool oKommentare;
    bool oTeileErwartet;  // the pieces go into the document
  };
  // Only the first two cases expect pieces to be used. Every other case puts something in or after
  // the member list that must make the reader fall back to one pass while giving the same result.
  const TFall faelle[] = {
      {"plain objects", kMitglied, false, "", false, true},
      {"objects declaring known namespaces", kMitglied, true, "", false, true},
      {"comments kept, in the list and after the root", "    <!-- Liste -->\n" + kMitglied, false,
       "<!-- Ende -->\n", true, false},
      {"an object declaring a new namespace",
       "    <gml:featureMember><x:Neu xmlns:x=\"urn:neu\"/></gml:featureMember>\n", false, "", false, false},
      {"a member's start tag inside a comment", "    <!-- <gml:featureMember> -->\n" + kMitglied, false, "", false,
       false},
      {"a member's start tag inside a section",
       "    <gml:featureMember><a><![CDATA[\n<gml:featureMember>\n]]></a></gml:featureMember>\n", false, "", false,
       false},
      {"a member's start tag inside an attribute",
       "    <gml:featureMember><a b=\"\n<gml:featureMember> \"/></gml:featureMember>\n", false, "", false, false},
      {"text in the list", "    Text in der Liste\n" + kMitglied, false, "", false, false},
      {"a section in the list", "    <![CDATA[roh]]>\n" + kMitglied, false, "", false, false},
      {"an instruction in the list", "    <?xml-stylesheet href=\"a.xsl\"?>\n" + kMitglied, false, "", false, false},
      {"an end tag that does not match", "    <gml:featureMember><a></b></gml:featureMember>\n", false, "", false,
       false},
      {"an unclosed element", "    <gml:featureMember><a>\n", false, "", false, false},
      {"a second root", kMitglied, false, "<zweite/>\n", false, false},
      {"an end tag with an attribute closing the list", kMitglied, false, "", false, false},
  };
  for (const TFall& f : faelle) {
    SCOPED_TRACE(f.sName);
    std::string text = Dokument(f.sStoerung, f.oDeklarationen, f.sNachWurzel);
    if (std::string(f.sName) == "an end tag with an attribute closing the list") {
      // 24 is the length of "</wfs:FeatureCollection>", so only the last such end tag is replaced.
      const std::size_t i = text.rfind("</wfs:FeatureCollection>");
      text.replace(i, 24, "</wfs:FeatureCollection a=\"1\">");
    }
    const std::filesystem::path datei = Schreiben(text);
    const TErgebnis eins = Lesen(datei, 0, 0, f.oKommentare);
    for (const int iTeile : {2, 4}) {
      SCOPED_TRACE(iTeile);
      // 16 << 10 is 16384 bytes, far below the document's size, so pieces are allowed.
      const TErgebnis teile = Lesen(datei, 16 << 10, iTeile, f.oKommentare);
      EXPECT_EQ(teile.oGelesen, eins.oGelesen);
      EXPECT_TRUE(teile.sText == eins.sText);
      if (f.oTeileErwartet) {
        // The count of pieces read is one less than the pieces allowed: 1 for 2 and 3 for 4.
        EXPECT_EQ(teile.iTeile, iTeile - 1);
      }
    }
  }
}

TEST_F(XmlPieces, SmallFilesAndStreamsOtherThanFilesAreReadInOneGo) {
  const std::string text = Dokument("<gml:featureMember/>", false);
  const std::filesystem::path datei = Schreiben(text);
  // A threshold one byte above the file size, a threshold of 0, and a stream that is not a file
  // all give no pieces.
  EXPECT_EQ(Lesen(datei, static_cast<std::int64_t>(text.size()) + 1, 4, false).iTeile, 0);
  EXPECT_EQ(Lesen(datei, 0, 4, false).iTeile, 0);

  TQVTXML doc;
  doc.liTeilenAb = 1;
  RawBytes kopie = text;
  QVTUTF8StringStream strom(&kopie);
  EXPECT_TRUE(doc.XMLFromStream(&strom));
  EXPECT_EQ(doc.GetTeileGelesen(), 0);
  // Child 1 of the root holds the collection, and its first child holds all kObjekte members,
  // since each replacement is itself one member.
  EXPECT_EQ(doc.GetRoot()->GetChild(1)->GetChild(0)->GetChildCount(), kObjekte);
}

}  // namespace
