/*
 * Fills, copies and compares the owner records declared in datasources/defs.h, taking their values
 * from the data source's object documents and turning some values into the forms the owner list
 * shows. Each Load method reads named children of a document's root through ElementChildValueGet,
 * and the matching Felder list names the children that Load reads. Contact lists are TBeiBedarf
 * handles. Clear, CopyFrom and Load therefore go through ListeLeeren, ListeKopieren and shared
 * templates, so that a list holding nothing but one empty line is never allocated. The
 * parcel-information type id comes from pfGetFlurstuecksinfotypID, which the application sets;
 * until it does, every type name counts as unknown.
 */
#include "datasources/defs.h"

#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/qvtbytestring.h"
#include "datasources/teraxxmlobjekt.h"
#include "platform/rtl.h"

// Empty until the application assigns it. SetFlurstuecksinfotyp tests it before calling, so with
// no lookup installed every type name counts as unknown.
TFlurstuecksinfotypIDGet pfGetFlurstuecksinfotypID;

// The names are lower-case Windows-1252 because LaenderkennzeichenGet lower-cases its input and
// converts it to that code page before looking it up. Some countries appear under a short and a
// long name with the same sign, such as "iran" and "islamische republik iran".
const std::array<TLaenderkennzeichen, cLaenderkennzeichenAnzahl> Laenderkennzeichen = {
    {{"deutschland", "D"},
     {"afghanistan", "AFG"},
     {"\xE4gypten", "ET"},
     {"albanien", "AL"},
     {"andorra", "AND"},
     {"angola", "ANG"},
     {"argentinien", "RA"},
     {"aserbaidschan", "AZ"},
     {"\xE4thiopien", "ETH"},
     {"australien", "AUS"},
     {"bahamas", "BS"},
     {"bahrain", "BRN"},
     {"bangladesch", "BD"},
     {"barbados", "BDS"},
     {"belgien", "B"},
     {"belize", "BH"},
     {"benin", "DY"},
     {"bolivien", "BOL"},
     {"bosnien und herzegowina", "BIH"},
     {"bosnien", "BIH"},
     {"botsuana", "RB"},
     {"brasilien", "BR"},
     {"brunei darussalam", "BRU"},
     {"bulgarien", "BG"},
     {"burkina faso", "BF"},
     {"chile", "RCH"},
     {"costa rica", "CR"},
     {"c\xF4te d'ivoire", "CI"},
     {"d\xE4nemark", "DK"},
     {"dominica", "WD"},
     {"dominikanische republik", "DOM"},
     {"ecuador", "EC"},
     {"el salvador", "ES"},
     {"eritrea", "ER"},
     {"estland", "EST"},
     {"f\xE4r\xF6"
      "er",
      "FR"},
     {"fidschi", "FJI"},
     {"finnland", "FIN"},
     {"frankreich", "F"},
     {"gambia", "WAG"},
     {"georgien", "GE"},
     {"ghana", "GH"},
     {"gibraltar", "GBZ"},
     {"grenada", "WG"},
     {"griechenland", "GR"},
     {"gro\xDF"
      "britannien",
      "GB"},
     {"guatemala", "GCA"},
     {"guyana", "GUY"},
     {"haiti", "RH"},
     {"honduras", "HN"},
     {"hongkong", "HK"},
     {"indien", "IND"},
     {"indonesien", "RI"},
     {"irak", "IRQ"},
     {"irland", "IRL"},
     {"islamische republik iran", "IR"},
     {"iran", "IR"},
     {"island", "IS"},
     {"israel", "IL"},
     {"italien", "I"},
     {"jamaika", "JA"},
     {"japan", "J"},
     {"jemen", "ADN"},
     {"jordanien", "HKJ"},
     {"jugoslawien", "YU"},
     {"kambodscha", "K"},
     {"kanada", "CDN"},
     {"kasachstan", "KZ"},
     {"katar", "Q"},
     {"kenia", "EAK"},
     {"kirgisistan", "KS"},
     {"kolumbien", "CO"},
     {"kroatien", "HR"},
     {"kuba", "C"},
     {"kuwait", "KWT"},
     {"lesotho", "LS"},
     {"lettland", "LV"},
     {"libanon", "RL"},
     {"liechtenstein", "FL"},
     {"litauen", "LT"},
     {"luxemburg", "L"},
     {"madagaskar", "RM"},
     {"malawi", "MW"},
     {"malaysia", "MAL"},
     {"mali", "RMM"},
     {"malta", "M"},
     {"marokko", "MA"},
     {"mauretanien", "RIM"},
     {"mauritius", "MS"},
     {"mexiko", "MEX"},
     {"mosambik", "MOC"},
     {"namibia", "NAM"},
     {"nepal", "NP"},
     {"neuseeland", "NZ"},
     {"nicaragua", "NIC"},
     {"niederlande", "NL"},
     {"niederl\xE4ndische antillen", "NA"},
     {"niger", "RN"},
     {"nigeria", "WAN"},
     {"norwegen", "N"},
     {"oman", "OM"},
     {"\xF6sterreich", "A"},
     {"pakistan", "PK"},
     {"panama", "PA"},
     {"papua-neuguinea", "PNG"},
     {"paraguay", "PY"},
     {"peru", "PE"},
     {"polen", "PL"},
     {"portugal", "P"},
     {"ruanda", "RWA"},
     {"rum\xE4nien", "RO"},
     {"russische f\xF6"
      "deration",
      "RUS"},
     {"russland", "RUS"},
     {"sambia", "RNR"},
     {"samoa", "WS"},
     {"san marino", "RSM"},
     {"schweden", "S"},
     {"schweiz", "CH"},
     {"senegal", "SN"},
     {"seychellen", "SY"},
     {"sierra leone", "WAL"},
     {"simbabwe", "ZW"},
     {"singapur", "SGP"},
     {"slowakei", "SK"},
     {"slowenien", "SLO"},
     {"somalia", "SP"},
     {"spanien", "E"},
     {"sri lanka", "CL"},
     {"st. lucia", "WL"},
     {"st. vincent", "WV"},
     {"s\xFC"
      "dafrika",
      "ZA"},
     {"surinam", "SME"},
     {"swasiland", "SZ"},
     {"tadschikistan", "TJ"},
     {"thailand", "T"},
     {"togo", "TG"},
     {"trinidad und tobago", "TT"},
     {"tschechien", "CZ"},
     {"tunesien", "TN"},
     {"t\xFCrkei", "TR"},
     {"turkmenistan", "TM"},
     {"uganda", "EAU"},
     {"ukraine", "UA"},
     {"ungarn", "H"},
     {"uruguay", "ROU"},
     {"vatikanstadt", "V"},
     {"venezuela", "YV"},
     {"vereinigte staaten", "USA"},
     {"vereinigte staaten von amerika", "USA"},
     {"vietnam", "VN"},
     {"zentralafrikanische republik", "RCA"},
     {"zypern", "CY"}}};

namespace {

// Gives nullptr both for a missing document and for one without a root, so callers can chain
// FirstChild and ElementChildValueGet without their own checks.
const TQVTXMLElement* RootOf(const TQVTXML* obXML) {
  if (obXML == nullptr || !obXML->HasRoot()) return nullptr;
  return const_cast<TQVTXML*>(obXML)->GetRoot();
}

// Passes nullptr through, so SetHerkunft can chain lookups down a path and test only the final
// result.
const TQVTXMLElement* FirstChild(const TQVTXMLElement* obElement, const RawBytes& sName) {
  return obElement == nullptr ? nullptr : obElement->ChildFind(sName);
}

// rfind starting at position 0 can only match at the start, so this tests for a prefix without
// searching the rest of the string.
bool StartsWith(const UString& s, const char16_t* prefix) { return s.rfind(prefix, 0) == 0; }

bool Contains(const UString& s, const char16_t* part) { return s.find(part) != UString::npos; }

// Appends only; when a copy is wanted, the caller must empty the target first.
void CopyLines(TStringList& target, const TStringList& source) {
  for (int i = 0; i < source.Count(); ++i) target.Add(source[i]);
}

// The contact list most addresses end with: one empty line. Shared by all lists not yet made.
const TStringList& EineLeereZeile() {
  // The derived type adds the single line in its constructor, so the static const list is built
  // once, on the first call, and is never changed after that.
  struct TEineLeereZeile : TStringList {
    TEineLeereZeile() { Add(UString()); }
  };
  static const TEineLeereZeile liste;
  return liste;
}

// The list emptied; one not yet made stays so and reads as empty.
void ListeLeeren(TBeiBedarf<TStringList>& liste) {
  // A list that has been made keeps its storage and is cleared. An absent list gets the empty
  // template back, so a one-empty-line template set by Load no longer shows through.
  if (liste.Vorhanden())
    liste->Clear();
  else
    liste.VorlageSetzen(TBeiBedarf<TStringList>::Leer());
}

// The lines of `quelle` appended to the emptied `ziel`; a shared template is shared, not copied.
void ListeKopieren(TBeiBedarf<TStringList>& ziel, const TBeiBedarf<TStringList>& quelle) {
  // When neither list has been made, *quelle reads the source's template (empty, or the
  // one-empty-line list), and that template is shared instead of making a list. Otherwise *ziel
  // makes the target if needed. Because CopyFrom cleared the target first, a newly made target
  // starts from the empty template and receives only the source's lines.
  if (!ziel.Vorhanden() && !quelle.Vorhanden())
    ziel.VorlageSetzen(*quelle);
  else
    CopyLines(*ziel, *quelle);
}

}  // namespace

// Example: "Frankreich" is lower-cased to "frankreich" and gives "F". "Atlantis" is not found and
// comes back unchanged, with its original case.
UString LaenderkennzeichenGet(const UString& sLand) {
  // The table by name; of names given twice the first counts, as in a search from the top.
  static const std::unordered_map<std::string_view, const char*> kNachName = [] {
    std::unordered_map<std::string_view, const char*> m;
    // emplace does not overwrite a key that is already present, which keeps the first entry of a
    // duplicated name. The string_views point into the table's literals, which live for the whole
    // program.
    for (const TLaenderkennzeichen& t : Laenderkennzeichen) m.emplace(t.sLand, t.sKennzeichen);
    return m;
  }();
  const auto it = kNachName.find(UnicodeToWin1252(AnsiLowerCase(sLand)));
  return it == kNachName.end() ? sLand : Win1252ToUnicode(it->second);
}

UString ElementChildValueGet(const TQVTXMLElement* obElement, const RawBytes& sName) {
  // Only the first child of that name is read; later children with the same name are ignored.
  const TQVTXMLElement* c = FirstChild(obElement, sName);
  return c == nullptr ? UString() : c->tValue.StringGet();
}

UString GMLIDGet(const TQVTXML* obXML) {
  const TQVTXMLElement* obRoot = RootOf(obXML);
  // sID starts empty, so a missing document or root gives an empty ID.
  UString sID;
  if (obRoot != nullptr) obRoot->AttributeGet(RawBytes(cAttributName), sID);
  return sID;
}

UString FuehrendeNullenEntfernen(const UString& sText) {
  std::size_t n = 0;
  while (sText.size() - n > 1 && sText[n] == u'0') ++n;
  return sText.substr(n);
}

// ---- TPersonendaten ----------------------------------------------------------------------

void TPersonendaten::Clear() {
  ID.clear();
  Anrede.clear();
  Firma.clear();
  Titel.clear();
  Vorname.clear();
  Nachname.clear();
  Geburtsname.clear();
  Geburtsdatum.clear();
  Beruf.clear();
}

void TPersonendaten::CopyFrom(const TPersonendaten* obPerson) {
  // Clearing first means a nullptr source leaves an empty person rather than the old values.
  Clear();
  if (obPerson == nullptr) return;
  ID = obPerson->ID;
  Anrede = obPerson->Anrede;
  Firma = obPerson->Firma;
  Titel = obPerson->Titel;
  Vorname = obPerson->Vorname;
  Nachname = obPerson->Nachname;
  Geburtsname = obPerson->Geburtsname;
  Geburtsdatum = obPerson->Geburtsdatum;
  Beruf = obPerson->Beruf;
}

bool TPersonendaten::IsEqual(const TPersonendaten* obPerson) const {
  // ID is left out, so the same data read from two different person objects compares equal.
  return obPerson != nullptr && Anrede == obPerson->Anrede && Firma == obPerson->Firma && Titel == obPerson->Titel &&
         Vorname == obPerson->Vorname && Nachname == obPerson->Nachname && Geburtsname == obPerson->Geburtsname &&
         Geburtsdatum == obPerson->Geburtsdatum && Beruf == obPerson->Beruf;
}

void TPersonendaten::Load(const TQVTXML* obXML) {
  // A null document clears the person, whereas TAdressdaten::Load leaves its record untouched in
  // that case.
  if (obXML == nullptr) {
    Clear();
    return;
  }
  const TQVTXMLElement* obRoot = RootOf(obXML);
  ID = GMLIDGet(obXML);
  const UString sAnrede = ElementChildValueGet(obRoot, "moxtBasis:anrede");
  // The coded salutation decides Anrede. Any code other than these three, or none, leaves Anrede
  // empty, and "Firma" later sends the whole name to Firma.
  if (sAnrede == u"1000")
    Anrede = u"Frau";
  else if (sAnrede == u"2000")
    Anrede = u"Herr";
  else if (sAnrede == u"3000")
    Anrede = u"Firma";
  else
    Anrede.clear();
  Titel = ElementChildValueGet(obRoot, "moxtBasis:akademischerGrad");
  Vorname = ElementChildValueGet(obRoot, "moxtBasis:vorname");
  Geburtsname = ElementChildValueGet(obRoot, "moxtBasis:geburtsname");
  Geburtsdatum = ElementChildValueGet(obRoot, "moxtBasis:geburtsdatum");
  // "yyyy-mm-dd" becomes "dd.mm.yyyy"; other forms stay as read.
  if (Geburtsdatum.size() == 10 && Geburtsdatum[4] == u'-' && Geburtsdatum[7] == u'-')
    Geburtsdatum = Geburtsdatum.substr(8, 2) + u"." + Geburtsdatum.substr(5, 2) + u"." + Geburtsdatum.substr(0, 4);
  Beruf = ElementChildValueGet(obRoot, "moxtBasis:beruf");
  // The name particle and the surname are joined by one space and trimmed. "von" and "Berg" give
  // "von Berg"; with no particle the leading space is trimmed away, giving "Berg".
  const UString sName = Trim(ElementChildValueGet(obRoot, "moxtBasis:namensbestandteil") + u" " +
                             ElementChildValueGet(obRoot, "moxtBasis:nachnameOderFirma"));
  // Only a record that is not a firm and has a first name is treated as a natural person.
  // Otherwise the whole name goes to Firma, so a person without a first name is shown as a
  // company.
  if (Anrede != u"Firma" && !Vorname.empty()) {
    Nachname = sName;
    Firma.clear();
  } else {
    Firma = sName;
    Nachname.clear();
  }
}

const std::vector<RawBytes>& TPersonendaten::Felder() {
  // Built once, on the first call; it names the same children that Load reads.
  static const std::vector<RawBytes> felder = {"moxtBasis:anrede",
                                               "moxtBasis:akademischerGrad",
                                               "moxtBasis:vorname",
                                               "moxtBasis:geburtsname",
                                               "moxtBasis:geburtsdatum",
                                               "moxtBasis:beruf",
                                               "moxtBasis:namensbestandteil",
                                               "moxtBasis:nachnameOderFirma"};
  return felder;
}

// ---- TAdressdaten ------------------------------------------------------------------------

void TAdressdaten::Clear() {
  ID.clear();
  PLZ.clear();
  Ort.clear();
  Strasse.clear();
  Hausnummer.clear();
  PLZPostfach.clear();
  Postfach.clear();
}

void TAdressdaten::CopyFrom(const TAdressdaten* obAdresse) {
  Clear();
  if (obAdresse == nullptr) return;
  ID = obAdresse->ID;
  PLZ = obAdresse->PLZ;
  Ort = obAdresse->Ort;
  Strasse = obAdresse->Strasse;
  Hausnummer = obAdresse->Hausnummer;
  PLZPostfach = obAdresse->PLZPostfach;
  Postfach = obAdresse->Postfach;
}

bool TAdressdaten::IsEqual(const TAdressdaten* obAdresse) const {
  return obAdresse != nullptr && PLZ == obAdresse->PLZ && Ort == obAdresse->Ort && Strasse == obAdresse->Strasse &&
         Hausnummer == obAdresse->Hausnummer && PLZPostfach == obAdresse->PLZPostfach &&
         Postfach == obAdresse->Postfach;
}

void TAdressdaten::Load(const TQVTXML* obXML) {
  // A null document leaves the previous address as it was. Otherwise every field, ID included, is
  // overwritten, with empty text where a child is missing.
  if (obXML == nullptr) return;
  const TQVTXMLElement* obRoot = RootOf(obXML);
  ID = GMLIDGet(obXML);
  PLZ = ElementChildValueGet(obRoot, "moxtBasis:postleitzahlPostzustellung");
  const UString sLand = ElementChildValueGet(obRoot, "moxtBasis:bestimmungsland");
  const UString sOrt = ElementChildValueGet(obRoot, "moxtBasis:ort_Post");
  const UString sOrtsteil = ElementChildValueGet(obRoot, "moxtBasis:ortsteil");
  // Example, domestic: "Deutschland" gives the sign "D", so Ort is "Berlin", or "Berlin, Mitte"
  // with a district. Foreign without a district: "Frankreich" gives "F, Paris". With a district
  // the full country name is used instead of the sign: "Frankreich, Paris, Montmartre".
  const UString sKennzeichen = LaenderkennzeichenGet(sLand);
  // An empty country, or one whose name or sign is "D", counts as domestic. An unknown name comes
  // back unchanged from the lookup and so counts as foreign.
  const bool oAusland = !sLand.empty() && sLand != u"D" && sKennzeichen != u"D";
  if (!oAusland)
    Ort = sOrtsteil.empty() ? sOrt : sOrt + u", " + sOrtsteil;
  else if (!sOrtsteil.empty())
    Ort = sLand + u", " + sOrt + u", " + sOrtsteil;
  else
    Ort = sKennzeichen + u", " + sOrt;
  Strasse = ElementChildValueGet(obRoot, "moxtBasis:strasse");
  Hausnummer = ElementChildValueGet(obRoot, "moxtBasis:hausnummer");
  Postfach = ElementChildValueGet(obRoot, "moxtBasis:postfach");
  PLZPostfach = ElementChildValueGet(obRoot, "moxtBasis:postleitzahlPostfach");
}

const std::vector<RawBytes>& TAdressdaten::Felder() {
  static const std::vector<RawBytes> felder = {"moxtBasis:postleitzahlPostzustellung",
                                               "moxtBasis:bestimmungsland",
                                               "moxtBasis:ort_Post",
                                               "moxtBasis:ortsteil",
                                               "moxtBasis:strasse",
                                               "moxtBasis:hausnummer",
                                               "moxtBasis:postfach",
                                               "moxtBasis:postleitzahlPostfach"};
  return felder;
}

// ---- TKontaktdaten -----------------------------------------------------------------------

void TKontaktdaten::Clear() {
  ID.clear();
  // Lists that were never made stay unmade; ListeLeeren only resets their template.
  for (TBeiBedarf<TStringList>* l : {&Telefon, &Fax, &Handy, &Email, &Web}) ListeLeeren(*l);
}

void TKontaktdaten::CopyFrom(const TKontaktdaten* obKontaktdaten) {
  // Clear must come before the ListeKopieren calls, because they append to the target lists.
  Clear();
  if (obKontaktdaten == nullptr) return;
  ID = obKontaktdaten->ID;
  ListeKopieren(Telefon, obKontaktdaten->Telefon);
  ListeKopieren(Fax, obKontaktdaten->Fax);
  ListeKopieren(Handy, obKontaktdaten->Handy);
  ListeKopieren(Email, obKontaktdaten->Email);
  ListeKopieren(Web, obKontaktdaten->Web);
}

void TKontaktdaten::Load(const TQVTXML* obXML) {
  if (obXML == nullptr) return;
  const TQVTXMLElement* obRoot = RootOf(obXML);
  ID = GMLIDGet(obXML);
  for (const UString& sNummer : AttributWerteGet(obRoot, "moxtBasis:telefon")) {
    // Mobile numbers are told by their German prefix, also in international form.
    UString sNormal = sNummer;
    // Example: "+491701234567" is normalised to "01701234567", starts with "017" and goes to
    // Handy. "0049301234" becomes "0301234" and goes to Telefon. Either way the number is stored
    // as read, not in its normalised form.
    if (StartsWith(sNummer, u"0049"))
      sNormal = u"0" + sNummer.substr(4);
    else if (StartsWith(sNummer, u"+49"))
      sNormal = u"0" + sNummer.substr(3);
    if (StartsWith(sNormal, u"015") || StartsWith(sNormal, u"016") || StartsWith(sNormal, u"017"))
      Handy->Add(sNummer);
    else
      Telefon->Add(sNummer);
  }
  for (const UString& sNummer : AttributWerteGet(obRoot, "moxtBasis:fax")) Fax->Add(sNummer);
  for (const UString& sAdresse : AttributWerteGet(obRoot, "moxtBasis:weitereAdressen")) {
    if (Contains(sAdresse, u"@"))
      Email->Add(sAdresse);
    else if (Contains(sAdresse, u"http:") || Contains(sAdresse, u"www."))
      Web->Add(sAdresse);
  }
  // The editing grids want at least one line per list.
  for (TBeiBedarf<TStringList>* obListe : {&Telefon, &Fax, &Handy, &Email, &Web}) {
    // A list that was made but stayed empty gets a real empty line. An absent list is counted
    // through std::as_const, so that counting does not make it. If its template is still empty,
    // the shared one-line template is set instead, and no list is allocated.
    if (obListe->Vorhanden()) {
      if ((*obListe)->Count() == 0) (*obListe)->Add(UString());
    } else if (std::as_const(*obListe)->Count() == 0) {
      obListe->VorlageSetzen(EineLeereZeile());
    }
  }
}

const std::vector<RawBytes>& TKontaktdaten::Felder() {
  // Built once, on the first call; it names the same children that Load reads.
  static const std::vector<RawBytes> felder = {"moxtBasis:telefon", "moxtBasis:fax", "moxtBasis:weitereAdressen"};
  return felder;
}

// ---- TFlurstuecksdaten -------------------------------------------------------------------

void TFlurstuecksdaten::Clear() {
  ID.clear();
  Gemarkung.clear();
  Gemeindeschluessel.clear();
  Flur.clear();
  Flurstueck.clear();
  Rechtswert.clear();
  Hochwert.clear();
  Buchflaeche.clear();
  Flurstueckslage.clear();
  Baulastnr.clear();
  Nutzungsart.clear();
  FlurstuecksinfotypID.clear();
  BuchungsNr.clear();
  Grundbuchblatt.clear();
}

void TFlurstuecksdaten::CopyFrom(const TFlurstuecksdaten* obFlurstueck) {
  Clear();
  if (obFlurstueck == nullptr) return;
  ID = obFlurstueck->ID;
  Gemarkung = obFlurstueck->Gemarkung;
  Gemeindeschluessel = obFlurstueck->Gemeindeschluessel;
  Flur = obFlurstueck->Flur;
  Flurstueck = obFlurstueck->Flurstueck;
  Rechtswert = obFlurstueck->Rechtswert;
  Hochwert = obFlurstueck->Hochwert;
  Buchflaeche = obFlurstueck->Buchflaeche;
  Flurstueckslage = obFlurstueck->Flurstueckslage;
  Baulastnr = obFlurstueck->Baulastnr;
  Nutzungsart = obFlurstueck->Nutzungsart;
  FlurstuecksinfotypID = obFlurstueck->FlurstuecksinfotypID;
  BuchungsNr = obFlurstueck->BuchungsNr;
  Grundbuchblatt = obFlurstueck->Grundbuchblatt;
}

void TFlurstuecksdaten::SetFlurstuecksinfotyp(const UString& sName) {
  // Example: a lookup result of 12 stores the name and the text "12". A result of 0 or below, or
  // no lookup installed, empties both.
  const int iID = pfGetFlurstuecksinfotypID ? pfGetFlurstuecksinfotypID(sName) : 0;
  if (iID < 1) {
    FsFlurstuecksinfotyp.clear();
    FlurstuecksinfotypID.clear();
  } else {
    FsFlurstuecksinfotyp = sName;
    FlurstuecksinfotypID = IntToStr(iID);
  }
}

// ---- TEintrag ----------------------------------------------------------------------------

void TEintrag::SetHerkunft(const TQVTXML* obXML) {
  // This default remains when no responsible party has a recognised name. Every processStep and
  // every processor is visited, so a later match overwrites an earlier one, and names that are not
  // recognised leave the value unchanged.
  Herkunft = ahGrundbuchUndKataster;
  const TQVTXMLElement* obHerkunft =
      FirstChild(FirstChild(RootOf(obXML), "moxtBasis:qualitaetsangaben"), "moxtBasis:herkunft");
  if (obHerkunft == nullptr) return;
  for (int i = 0; i < obHerkunft->GetChildCount(); ++i) {
    const TQVTXMLElement* obStep = obHerkunft->GetChild(i);
    if (obStep->sElementName != "moxtBasis:processStep") continue;
    const TQVTXMLElement* obLIStep = FirstChild(obStep, "moxtBasis:LI_ProcessStep");
    if (obLIStep == nullptr) continue;
    for (int j = 0; j < obLIStep->GetChildCount(); ++j) {
      const TQVTXMLElement* obProcessor = obLIStep->GetChild(j);
      if (obProcessor->sElementName != "moxtBasis:processor") continue;
      const TQVTXMLElement* obParty = FirstChild(obProcessor, "moxtBasis:CI_ResponsibleParty");
      const TQVTXMLElement* obName = FirstChild(obParty, "moxtBasis:organisationName");
      if (obName == nullptr) continue;
      const UString sName = obName->tValue.StringGet();
      if (sName == u"Grundbuch" || sName == u"Grundbuchamt")
        Herkunft = ahGrundbuch;
      else if (sName == u"Kataster")
        Herkunft = ahKataster;
    }
  }
}

const std::vector<RawBytes>& TEintrag::HerkunftFelder() {
  static const std::vector<RawBytes> felder = {"moxtBasis:qualitaetsangaben"};
  return felder;
}

UString TEintrag::GetName() const {
  // Example: with Firma empty and Person "Berg", "Anna", a spouse "Berg", "Paul" gives "Berg, Anna
  // und Paul". A spouse "Meier", "Paul" gives "Berg, Anna und Meier, Paul".
  UString s = Person->Firma;
  auto append = [&s](const UString& part) {
    if (part.empty()) return;
    if (!s.empty()) s += u", ";
    s += part;
  };
  append(Person->Nachname);
  append(Person->Vorname);
  // In this const method Person2 is read through the const handle, so an entry without a spouse
  // reads the shared empty person and no spouse record is made.
  if (!Person2->Vorname.empty() || !Person2->Nachname.empty()) {
    if (!s.empty()) s += u" und ";
    // A spouse with the same (or no) surname is named by the first name alone.
    if (Person->Nachname == Person2->Nachname || Person2->Nachname.empty()) {
      s += Person2->Vorname;
    } else {
      s += Person2->Nachname;
      if (!Person2->Vorname.empty()) s += u", " + Person2->Vorname;
    }
  }
  return s;
}

// An ID is set only when Load read the person from a document. Person2 is read through the const
// handle here, so calling this never makes a spouse record.
bool TEintrag::GetEhepaar() const { return !Person->ID.empty() && !Person2->ID.empty(); }
