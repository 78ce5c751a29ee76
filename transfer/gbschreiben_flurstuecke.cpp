/*
 * Writes a job's parcel rows into the office database and finds or creates the district each
 * parcel lies in. GemarkungsIDErmitteln tries each form of the entry's district key, and failing
 * that asks the environment for the municipality and district names and creates the district
 * through InsertGemarkung, which first creates the municipality when it has no id.
 * TFlurstueckszeilen keeps the district ids found in a run and the districts found missing per
 * municipality. Its Schreiben asks TNeueAdressen whether the delete before the insert can be left
 * out, runs InsertGBAuftragGemarkung, and then notes the row as written.
 */
#include "datasources/defs.h"
#include "platform/ado/ado.h"
#include "platform/rtl.h"
#include "transfer/gbschreiben_intern.h"

using namespace gbschreiben_intern;

UString InsertGemarkung(TGeobuero& gb, const UString& sGemarkungsNr, const UString& sGemarkung,
                        const UString& sGemeinde) {
  // The message is shared by the case without a district name and the case where the district
  // insert fails.
  const UString nichtAngelegt = u"Es konnte weder die Gemarkungsnummer " + sGemarkungsNr +
                                u" in GEOb\u00FCro gefunden werden, noch konnte eine Gemarkung angelegt werden.";
  // Without a district name nothing is inserted, not even the municipality.
  if (sGemarkung.empty()) {
    Melden(gb, gbmFehler, nichtAngelegt);
    return UString();
  }
  UString gid = gb.GetGemeindeID(sGemeinde);
  UString fehler;
  if (gid.empty()) {
    // A failed municipality insert is reported but does not return: the second lookup below
    // decides whether the write can go on.
    if (!Ausfuehren(gb, u"INSERT INTO GBGemarkungsGemeinde (Name) VALUES (" + Text(gb, sGemeinde, 100) + u");", fehler))
      Melden(gb, gbmFehler,
             u"Beim Einf\u00FCgen der Gemeinde in die GEOb\u00FCro-Datenbank ist ein Fehler aufgetreten." +
                 kSystemFehler + fehler);
    gid = gb.GetGemeindeID(sGemeinde);
    if (gid.empty()) {
      Melden(gb, gbmFehler, u"Die GemeindeID konnte nicht ermittelt werden.");
      return UString();
    }
  }
  // The id goes unquoted into the next statement, so only a whole number passes.
  if (!TGeobuero::IstGanzzahl(gid)) {
    Melden(gb, gbmFehler, u"Die GemeindeID konnte nicht ermittelt werden.");
    return UString();
  }
  if (!Ausfuehren(gb,
                  u"INSERT INTO GBGemarkung (Name,[#GemarkungsGemeinde],Schl\u00FCssel) VALUES (" +
                      Text(gb, sGemarkung, 32) + u"," + gid + u"," + Text(gb, sGemarkungsNr, 8) + u");",
                  fehler)) {
    Melden(gb, gbmFehler, nichtAngelegt + kSystemFehler + fehler);
    return UString();
  }
  // The new district's id is read back by its key; it is empty where that lookup finds nothing.
  return gb.GetGemarkungsID(sGemarkungsNr);
}

bool InsertGBAuftragGemarkung(TGeobuero& gb, const UString& sAdressID, const UString& sAuftragsID,
                              const UString& sGemarkungsID, const UString& sFlur, const UString& sFlurstueck,
                              const UString& sFlurstuecksinfotypID, const UString& sBuchflaeche,
                              const UString& sFlurstueckslage, const UString& sBuchungsblattkennzeichen,
                              const UString& sRechtswert, const UString& sHochwert, const UString& sBaulastnr,
                              const UString& sNutzungsart, const UString& sGMLID, const UString& sGrundbuchblatt,
                              const UString& sBuchungsNr, bool* poVorhanden, bool oOhneAlte) {
  // Reset first, so that every early return leaves it false.
  if (poVorhanden != nullptr) *poVorhanden = false;
  const UString ungueltig = UngueltigeKennung({sAdressID, sAuftragsID, sGemarkungsID});
  // These ids are written into the SQL unquoted and must be whole numbers. An empty
  // parcel-information type is allowed and means none.
  if (!ungueltig.empty() || (!sFlurstuecksinfotypID.empty() && !TGeobuero::IstGanzzahl(sFlurstuecksinfotypID))) {
    Melden(gb, gbmFehler,
           u"Beim Einf\u00FCgen der Flurst\u00FCcksdaten f\u00FCr das Flurst\u00FCck \"" + sFlurstueck +
               u"\" ist ein Fehler aufgetreten." + kSystemFehler +
               (ungueltig.empty() ? UngueltigeKennung({sFlurstuecksinfotypID}) : ungueltig));
    return false;
  }
  // Without a parcel-information type the rows without one are replaced.
  const UString infoBedingung = sFlurstuecksinfotypID.empty() ? UString(u"([#Flurst\u00FCcksinfo] IS NULL)")
                                                              : u"(([#Flurst\u00FCcksinfo]=" + sFlurstuecksinfotypID +
                                                                    u") OR ([#Flurst\u00FCcksinfo] IS NULL))";
  // A parcel is its district, Flur and number: the same number in another Flur is another
  // parcel. The Flur as the insert stores it; an empty one is NULL or ''.
  const UString flurBedingung =
      sFlur.empty() ? UString(u"((Flur IS NULL) OR (Flur = ''))") : u"(Flur = " + Text(gb, sFlur, 16) + u")";
  UString fehler;
  // Stays 0 when the delete is skipped (oOhneAlte) or fails, so the row then counts as new.
  int iEntfernt = 0;
  // A failed delete is reported, but the insert still runs.
  if (!oOhneAlte && !Ausfuehren(gb,
                  u"DELETE FROM GBAuftragGemarkung WHERE (([#Adresse]=" + sAdressID +
                      u") OR ([#Adresse] IS NULL)) AND " + infoBedingung + u" AND " + u"[#Auftrag]=" + sAuftragsID +
                      u" AND " + u"[#Gemarkung] = " + sGemarkungsID + u" AND " + flurBedingung + u" AND " +
                      u"Flurst\u00FCck = " + Text(gb, sFlurstueck, 64),
                  fehler, &iEntfernt))
    Melden(gb, gbmFehler,
           u"Beim Entfernen der Flurst\u00FCcksdaten f\u00FCr das Flurst\u00FCck \"" + sFlurstueck +
               u"\" ist ein Fehler aufgetreten." + kSystemFehler + fehler);

  UString spalten, werte;
  // Builds the column list and the value list in step, with a comma before every pair but the
  // first, so both lists keep the same order.
  auto add = [&](const UString& spalte, const UString& wert) {
    if (!spalten.empty()) {
      spalten += u",";
      werte += u",";
    }
    spalten += spalte;
    werte += wert;
  };
  add(u"[#Gemarkung]", sGemarkungsID);
  add(u"[#Adresse]", sAdressID);
  add(u"[#Auftrag]", sAuftragsID);
  add(u"Flur", Text(gb, sFlur, 16));
  add(u"Flurst\u00FCck", Text(gb, sFlurstueck, 64));
  if (!sFlurstuecksinfotypID.empty()) add(u"[#Flurst\u00FCcksinfo]", sFlurstuecksinfotypID);
  // The numbers go in unquoted: only what reads as a number, else NULL (area) or nothing.
  add(u"Buchfl\u00E4che", IstZahl(sBuchflaeche) ? Zahl(sBuchflaeche) : UString(u"NULL"));
  add(u"Flurst\u00FCckslage", Text(gb, sFlurstueckslage, 500));
  add(u"Buchungsblattkennzeichen", Text(gb, sBuchungsblattkennzeichen, 50));
  // The coordinates go in only as a pair: if either one does not read as a number, both columns
  // are left out.
  if (IstZahl(sRechtswert) && IstZahl(sHochwert)) {
    add(u"Rechtswert", Zahl(sRechtswert));
    add(u"Hochwert", Zahl(sHochwert));
  }
  add(u"BaulastNr", Text(gb, sBaulastnr, 500));
  add(u"Nutzungsart", Text(gb, sNutzungsart, 500));
  // Optional columns are named only for non-empty values. Schreiben passes an empty value for a
  // column it was not asked to write, so such a column never appears in the insert.
  if (!sGrundbuchblatt.empty()) add(u"Grundbuchblatt", Text(gb, sGrundbuchblatt, 50));
  if (!sBuchungsNr.empty()) add(u"BuchungsNr", Text(gb, sBuchungsNr, 10));
  if (!sGMLID.empty()) add(u"GMLID", Text(gb, sGMLID, 32));
  if (Ausfuehren(gb, u"INSERT INTO GBAuftragGemarkung (" + spalten + u") VALUES (" + werte + u");", fehler)) {
    // A replaced row counts as present. For example, a delete that removed 2 rows followed by a
    // successful insert sets it true, and Schreiben returns fzVorhanden.
    if (poVorhanden != nullptr) *poVorhanden = iEntfernt > 0;
    return true;
  }
  Melden(gb, gbmFehler,
         u"Beim Einf\u00FCgen der Flurst\u00FCcksdaten f\u00FCr das Flurst\u00FCck \"" + sFlurstueck +
             u"\" ist ein Fehler aufgetreten." + kSystemFehler + fehler);
  return false;
}


// Dereferences obEintrag and its Flurstuecksdaten without a check, so both must be set.
UString GemarkungsIDErmitteln(TGBSchreibUmgebung& umgebung, TEintrag* obEintrag) {
  TGeobuero& gb = *umgebung.Geobuero;
  const UString schluessel = obEintrag->Flurstuecksdaten->Gemarkung;
  if (schluessel.empty()) return UString();
  UString id;
  // The first form of the key that gives an id wins.
  for (const UString& form : GemarkungsSchluesselFormen(schluessel)) {
    id = gb.GetGemarkungsID(form);
    if (!id.empty()) break;
  }
  if (id.empty()) {
    // A missing callback, or an empty municipality name, means nothing is created and the empty id
    // is returned.
    const UString gemeinde =
        umgebung.OnGemeindename ? umgebung.OnGemeindename(obEintrag->Flurstuecksdaten->Gemeindeschluessel) : UString();
    if (!gemeinde.empty()) {
      // An empty district name reaches InsertGemarkung, which then reports the failure and returns
      // empty.
      const UString gemarkung = umgebung.OnGemarkungsname ? umgebung.OnGemarkungsname(schluessel) : UString();
      id = InsertGemarkung(gb, schluessel, gemarkung, gemeinde);
    }
  }
  return id;
}


namespace gbschreiben_intern {

// A district found (or made) once serves the run; one not found is looked for again only for
// another municipality.
TFlurstueckszeilen::TGemarkung TFlurstueckszeilen::GemarkungsID(TEintrag& e, UString& sID) {
  const TFlurstuecksdaten& f = *e.Flurstuecksdaten;
  sID.clear();
  // Looked up by the district key alone: once found, a district serves every municipality's
  // entries.
  if (const auto it = gemarkungsIDs.find(f.Gemarkung); it != gemarkungsIDs.end()) {
    sID = it->second;
    return gmGefunden;
  }
  // The municipality is part of the missing key. A district key "A" that failed for municipality
  // "X" is noted as "A|X", so the same key under municipality "Y" is looked for again.
  const UString fehlend = f.Gemarkung + u"|" + f.Gemeindeschluessel;
  if (fehlendeGemarkungen.count(fehlend)) return gmFehlt;
  const TADOConnection* c = umgebung.Geobuero->ADOConnection.get();
  // The connection's error count before the lookup; a change afterwards shows that a statement
  // failed on the way.
  const unsigned fehler = c != nullptr ? c->Fehlerzahl() : 0;
  sID = GemarkungsIDErmitteln(umgebung, &e);
  if (!sID.empty()) {
    gemarkungsIDs.emplace(f.Gemarkung, sID);
    return gmGefunden;
  }
  // a statement the database refused or failed says nothing of the district
  if (c == nullptr || c->Fehlerzahl() != fehler) return gmAbgelehnt;
  // Only a lookup that ran without a database error marks the district as missing.
  fehlendeGemarkungen.insert(fehlend);
  sFehlendeGemarkung = f.Gemarkung;
  oGemarkungFehlt = true;
  return gmFehlt;
}

TFlurstueckszeilen::TErgebnis TFlurstueckszeilen::Schreiben(TEintrag& e, const UString& sAdressID,
                                                             const UString& sAuftragsID, const UString& sGemarkungsID) {
  const TFlurstuecksdaten& f = *e.Flurstuecksdaten;
  // The row's key as the delete of InsertGBAuftragGemarkung matches it: job, district, Flur,
  // parcel and information type.
  const TNeueAdressen::TFlurstueck zeile{sAuftragsID, sGemarkungsID, f.Flur, f.Flurstueck, f.FlurstuecksinfotypID};
  // a delete left out finds nothing: the row counts as new, as it would after the delete
  const bool ohneAlte = neueAdressen.OhneFlurstueckszeile(sAdressID, zeile);
  bool oVorhanden = false;
  const bool ok = InsertGBAuftragGemarkung(
      *umgebung.Geobuero, sAdressID, sAuftragsID, sGemarkungsID, f.Flur, f.Flurstueck, f.FlurstuecksinfotypID,
      f.Buchflaeche, f.Flurstueckslage, e.Buchungsblattkennzeichen, f.Rechtswert, f.Hochwert, f.Baulastnr,
      f.Nutzungsart, oGMLID ? e.FlurstueckID : UString(), oGrundbuchblatt ? f.Grundbuchblatt : UString(),
      oBuchungsNr ? f.BuchungsNr : UString(), &oVorhanden, ohneAlte);
  // Noted whether or not the insert went through, since a failed insert may still have added the
  // row.
  neueAdressen.FlurstueckszeileGeschrieben(sAdressID, zeile);
  if (!ok) return fzFehler;
  // fzVorhanden when the delete removed an earlier row for the same parcel, fzNeu otherwise.
  return oVorhanden ? fzVorhanden : fzNeu;
}

}  // namespace gbschreiben_intern
