// Reads arbitrary bytes as the GML inside "moxtBasis:position" of an object document and
// imports its geometry (the first byte chooses the kind of position system the importer
// expects). What was imported is then written back as GML and imported again. Where the
// importer can read the outer rings alone, their edge form must be the one the container
// gives.
#include <cstddef>
#include <cstdint>

#include "datasources/teraxxmlobjekt.h"
#include "datasources/grafikcontainernas.h"
#include "geometry/kantenform.h"

namespace {

const char* const kSysteme[] = {"urn:adv:crs:ETRS89_UTM32", "DE_DHDN_3GK3", "", "LOCAL"};

void Importieren(TQVTXML& xml, const RawBytes& sSystem, TGrafikContainer& c, TGrafikContainerObjekt* o) {
  TGrafikContainerNASImport imp(&c, nullptr, sSystem);
  imp.GMLInterpret(o, xml.GetRoot());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const RawBytes sSystem = kSysteme[data[0] % 4];
  const RawBytes gml(reinterpret_cast<const char*>(data + 1), size - 1);
  const RawBytes text =
      "<AX_Flurstueck xmlns=\"http://www.moxt.de/ns/moxtBasis\" xmlns:gml=\"http://www.opengis.net/gml/3.2\" "
      "Name=\"DEBY0000000000AB\"><position>" + gml + "</position></AX_Flurstueck>";
  auto xml = MakeTERAXXMLObjektFromString(text);
  if (xml == nullptr || !xml->HasRoot()) return 0;

  TGrafikContainer c;
  TGrafikContainerObjekt* o = c.ObjektFind("DEBY0000000000AB", true, gctDefinition);
  Importieren(*xml, sSystem, c, o);
  for (int i = 0; i < o->GetLinieCount(); ++i) {
    const TGrafikContainerLinie* l = o->LinieGet(i);
    if (l == nullptr || l->GetAnfang() == nullptr || l->GetEnde() == nullptr) __builtin_trap();
  }

  {
    TGrafikContainer cr;
    TGrafikContainerNASImport imp(&cr, nullptr, sSystem);
    std::vector<TGrafikContainerGMLImportKoordinatenArray> umringe;
    const TQVTXMLElement* pos = xml->GetRoot()->ChildFind(cElementPosition);
    if (pos != nullptr && imp.UmringeLesen(pos, umringe)) {
      TKantenform aus, allein;
      aus.Lesen(o);
      allein.Lesen(umringe);
      if (aus.IsValid() != allein.IsValid() || !aus.IsEqual(allein) || cr.GetSystemLage() != c.GetSystemLage())
        __builtin_trap();
    }
  }

  // Written back into a new document, then read again.
  auto out = MakeTERAXXMLObjekt();
  TQVTXMLElement* root = TERAXObjektAnlegen(out.get(), "moxtBasis:AX_Flurstueck", u"DEBY0000000000AB");
  TGrafikContainerNASExport exp(&c, qvtADV71);
  const RawBytes srs = c.GetSystemLage().empty() ? RawBytes(kSysteme[0]) : c.GetSystemLage();
  if (!exp.ExportUmring(root, srs, false, o))
    exp.ExportLinien(root, srs, TGMLLineCurveTypeSet{gmllctCurve, gmllctMultiCurve, gmllctCompositeCurve}, false, o);
  TGrafikContainer c2;
  TGrafikContainerObjekt* o2 = c2.ObjektFind("DEBY0000000000AB", true, gctDefinition);
  Importieren(*out, "", c2, o2);
  return 0;
}
