// Small object documents in the CAD's object form for the tests: one owner chain from a
// parcel through its booking, booking sheet and name numbers to two persons and an address.
// "{NS}" stands for the base URI of the CAD's namespaces.
#pragma once

#include <map>
#include <string>

#include "datasources/teraxxmlobjekt.h"

namespace fixtures {

// Replaces every "{NS}" with cTERAXNamespaceBasis. The search resumes after the inserted text, so
// a base that itself contains "{NS}" is not replaced again. For example, "{NS}/ns/moxtBasis"
// becomes the base followed by "/ns/moxtBasis". The text is taken by value, so the caller's string
// stays unchanged.
inline std::string WithNamespaces(std::string text) {
  const std::string base(cTERAXNamespaceBasis);
  for (std::size_t p = text.find("{NS}"); p != std::string::npos; p = text.find("{NS}", p + base.size()))
    text.replace(p, 4, base);
  return text;
}

// The root's Name attribute is the object's identifier, and istGebucht holds the booking's Name.
// weistAuf names a location that is not in Objects(). The ring is closed (its last point repeats
// the first), and the four PositionGrenze values enclose it, rounded outward: left 32445000 ≤
// 32445000.2, right 32445011 ≥ 32445010.5, bottom 5540000 ≤ 5540000.7, top 5540021 ≥ 5540020.1.
inline const char* const kParcel =
    R"(<AX_Flurstueck xmlns="{NS}/ns/moxtBasis" xmlns:gml="http://www.opengis.net/gml/3.2" Name="DERP1234000002DE">
  <flurstueckskennzeichen>071234001000120003__</flurstueckskennzeichen>
  <flurstuecksnummer><zaehler>12</zaehler><nenner>3</nenner></flurstuecksnummer>
  <flurnummer>1</flurnummer>
  <gemarkung><gemarkungsnummer>1234</gemarkungsnummer></gemarkung>
  <lebenszeitintervall><beginnt>2008-11-11T10:00:00Z</beginnt></lebenszeitintervall>
  <istGebucht>DERP12340000B001</istGebucht>
  <weistAuf><AX_LagebezeichnungMitHausnummer>DERP12340000L001</AX_LagebezeichnungMitHausnummer></weistAuf>
  <position><gml:Surface srsName="EPSG:25832"><gml:patches><gml:PolygonPatch><gml:exterior><gml:LinearRing>
    <gml:posList>32445000.2 5540000.7 32445010.5 5540000.7 32445010.5 5540020.1 32445000.2 5540000.7</gml:posList>
  </gml:LinearRing></gml:exterior></gml:PolygonPatch></gml:patches></gml:Surface></position>
  <PositionGrenzeLinks>32445000</PositionGrenzeLinks>
  <PositionGrenzeRechts>32445011</PositionGrenzeRechts>
  <PositionGrenzeUnten>5540000</PositionGrenzeUnten>
  <PositionGrenzeOben>5540021</PositionGrenzeOben>
</AX_Flurstueck>)";

// Links the chain's next step: istBestandteilVon holds the booking sheet's Name.
inline const char* const kBooking = R"(<AX_Buchungsstelle xmlns="{NS}/ns/moxtBasis" Name="DERP12340000B001">
  <laufendeNummer>1</laufendeNummer>
  <istBestandteilVon>DERP12340000S001</istBestandteilVon>
</AX_Buchungsstelle>)";

// The sheet lists both name numbers under inversZu_istBestandteilVon; the name numbers themselves
// carry no link back.
inline const char* const kBookingSheet = R"(<AX_Buchungsblatt xmlns="{NS}/ns/moxtBasis" Name="DERP12340000S001">
  <buchungsblattkennzeichen>071234000001234</buchungsblattkennzeichen>
  <inversZu_istBestandteilVon>
    <AX_Namensnummer>DERP12340000N001</AX_Namensnummer>
    <AX_Namensnummer>DERP12340000N002</AX_Namensnummer>
  </inversZu_istBestandteilVon>
</AX_Buchungsblatt>)";

// Each name number leads to one person through benennt (N001 to P001, N002 to P002).
inline const char* const kNameNumber1 = R"(<AX_Namensnummer xmlns="{NS}/ns/moxtBasis" Name="DERP12340000N001">
  <benennt>DERP12340000P001</benennt>
</AX_Namensnummer>)";

inline const char* const kNameNumber2 = R"(<AX_Namensnummer xmlns="{NS}/ns/moxtBasis" Name="DERP12340000N002">
  <benennt>DERP12340000P002</benennt>
</AX_Namensnummer>)";

// Person 1 fills every optional element the fixture uses; person 2 lacks grade, birth name, birth
// date and job, so it covers missing elements. Both point to the same address.
inline const char* const kPerson1 = R"(<AX_Person xmlns="{NS}/ns/moxtBasis" Name="DERP12340000P001">
  <anrede>2000</anrede>
  <akademischerGrad>Dr.</akademischerGrad>
  <vorname>Hans</vorname>
  <namensbestandteil>von</namensbestandteil>
  <nachnameOderFirma>Müller</nachnameOderFirma>
  <geburtsname>Meier</geburtsname>
  <geburtsdatum>1950-07-03</geburtsdatum>
  <beruf>Landwirt</beruf>
  <hat><AX_Anschrift>DERP12340000A001</AX_Anschrift></hat>
</AX_Person>)";

inline const char* const kPerson2 = R"(<AX_Person xmlns="{NS}/ns/moxtBasis" Name="DERP12340000P002">
  <anrede>1000</anrede>
  <vorname>Erika</vorname>
  <namensbestandteil>von</namensbestandteil>
  <nachnameOderFirma>Müller</nachnameOderFirma>
  <hat><AX_Anschrift>DERP12340000A001</AX_Anschrift></hat>
</AX_Person>)";

// telefon and weitereAdressen each hold three values separated by '|', while fax holds one. The
// origin has two processStep entries, each with its own organisationName.
inline const char* const kAddress = R"(<AX_Anschrift xmlns="{NS}/ns/moxtBasis" Name="DERP12340000A001">
  <postleitzahlPostzustellung>55122</postleitzahlPostzustellung>
  <ort_Post>Mainz</ort_Post>
  <ortsteil>Gonsenheim</ortsteil>
  <strasse>Lindenstraße</strasse>
  <hausnummer>7a</hausnummer>
  <postleitzahlPostfach>55001</postleitzahlPostfach>
  <postfach>1234</postfach>
  <telefon>0171 1234|+49151 12|06221 4711</telefon>
  <fax>06131 99</fax>
  <weitereAdressen>hans@example.org|www.example.org|Hof</weitereAdressen>
  <qualitaetsangaben><herkunft>
    <processStep><LI_ProcessStep><processor><CI_ResponsibleParty><organisationName>Kataster</organisationName></CI_ResponsibleParty></processor></LI_ProcessStep></processStep>
    <processStep><LI_ProcessStep><processor><CI_ResponsibleParty><organisationName>Grundbuchamt</organisationName></CI_ResponsibleParty></processor></LI_ProcessStep></processStep>
  </herkunft></qualitaetsangaben>
</AX_Anschrift>)";

// The address written with its own prefixes for the same namespaces.
inline const char* const kAddressOtherPrefixes = R"(<b:AX_Anschrift xmlns:b="{NS}/ns/moxtBasis" Name="DERP12340000A001">
  <b:postleitzahlPostzustellung>55122</b:postleitzahlPostzustellung>
  <b:ort_Post>Mainz</b:ort_Post>
  <b:ortsteil>Gonsenheim</b:ortsteil>
  <b:strasse>Lindenstraße</b:strasse>
  <b:hausnummer>7a</b:hausnummer>
  <b:postleitzahlPostfach>55001</b:postleitzahlPostfach>
  <b:postfach>1234</b:postfach>
  <b:telefon>0171 1234|+49151 12|06221 4711</b:telefon>
  <b:fax>06131 99</b:fax>
  <b:weitereAdressen>hans@example.org|www.example.org|Hof</b:weitereAdressen>
  <b:qualitaetsangaben><b:herkunft>
    <b:processStep><b:LI_ProcessStep><b:processor><b:CI_ResponsibleParty><b:organisationName>Kataster</b:organisationName></b:CI_ResponsibleParty></b:processor></b:LI_ProcessStep></b:processStep>
    <b:processStep><b:LI_ProcessStep><b:processor><b:CI_ResponsibleParty><b:organisationName>Grundbuchamt</b:organisationName></b:CI_ResponsibleParty></b:processor></b:LI_ProcessStep></b:processStep>
  </b:herkunft></b:qualitaetsangaben>
</b:AX_Anschrift>)";

// Every object of the chain by its GML identifier.
inline std::map<std::string, const char*> Objects() {
  // Each key equals the fixture's Name attribute, so a reference read from one document finds the
  // next one here. kAddressOtherPrefixes is not listed because it shares the address's identifier.
  return {{"DERP1234000002DE", kParcel},      {"DERP12340000B001", kBooking},     {"DERP12340000S001", kBookingSheet},
          {"DERP12340000N001", kNameNumber1}, {"DERP12340000N002", kNameNumber2}, {"DERP12340000P001", kPerson1},
          {"DERP12340000P002", kPerson2},     {"DERP12340000A001", kAddress}};
}

// The fixture parsed as the CAD's text would be.
inline std::unique_ptr<TQVTXML> Load(const char* text) {
  // Substitutes the namespaces first, so the parser sees full URIs. Ownership of the parsed
  // document goes to the caller.
  return MakeTERAXXMLObjektFromString(U8(WithNamespaces(text).c_str()));
}

}  // namespace fixtures
