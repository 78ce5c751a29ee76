// The records that carry one owner of a parcel from the data source to the office database:
// the entry with its persons, address, contact data and parcel data, the cadastral district,
// and the rules by which they are filled from the CAD's object documents.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "base/qvtxml.h"
#include "platform/classes.h"
#include "platform/ustring.h"

// Where an owner's address comes from.
enum TAdresseHerkunft { ahKataster, ahGrundbuch, ahGrundbuchUndKataster };

struct TLaenderkennzeichen {
  const char* sLand;         // lower-case German country name, Windows-1252
  const char* sKennzeichen;  // international distinguishing sign of vehicles
};
constexpr int cLaenderkennzeichenAnzahl = 152;
extern const std::array<TLaenderkennzeichen, cLaenderkennzeichenAnzahl> Laenderkennzeichen;

// The vehicle sign of a country name (lower-cased, then compared exactly with the table);
// the text unchanged when the table lacks it.
UString LaenderkennzeichenGet(const UString& sLand);
// The text of the first child of this name; empty when the element is nullptr or lacks it.
UString ElementChildValueGet(const TQVTXMLElement* obElement, const RawBytes& sName);
// The GML identifier of an object document (the root's "Name"); empty when there is none.
UString GMLIDGet(const TQVTXML* obXML);
// Leading "0" removed while more than one character is left: "007" gives "7", "000" "0".
UString FuehrendeNullenEntfernen(const UString& sText);

// The office database's id of a parcel-information type name (exact match), 0 when there
// is none. Installed by the application that holds the office database; while it is not
// set every name counts as unknown.
using TFlurstuecksinfotypIDGet = std::function<int(const UString& sName)>;
extern TFlurstuecksinfotypIDGet pfGetFlurstuecksinfotypID;

// Owns a part of a record that most records leave empty, made on first use. Access through a
// non-const handle (`->`, `*`, `get()`) makes the part and gives it out; from then on it lives
// as long as the handle, so pointers to it stay valid. Access through a const handle while
// the part is absent reads a shared instance that nobody changes: by default an empty T,
// or a `Vorlage` chosen by the owner (say, a list with one empty line); the part made later
// starts as a copy of it. Never nil.
template <class T>
class TBeiBedarf {
 public:
  TBeiBedarf() = default;
  TBeiBedarf(const TBeiBedarf&) = delete;
  TBeiBedarf& operator=(const TBeiBedarf&) = delete;

  T* get() {
    if (!FObjekt) {
      FObjekt = std::make_unique<T>();
      if (FVorlage != &Leer()) Kopieren(*FObjekt, *FVorlage);
    }
    return FObjekt.get();
  }
  const T* get() const { return FObjekt ? FObjekt.get() : FVorlage; }
  T* operator->() { return get(); }
  const T* operator->() const { return get(); }
  T& operator*() { return *get(); }
  const T& operator*() const { return *get(); }

  // The part has been made.
  bool Vorhanden() const { return FObjekt != nullptr; }
  // While the part is absent: reads see `vorlage` (shared, lives for the program) instead.
  void VorlageSetzen(const T& vorlage) {
    if (!FObjekt) FVorlage = &vorlage;
  }
  // The shared empty instance.
  static const T& Leer() {
    static const T leer;
    return leer;
  }

 private:
  // Fields of a record (or lines of a list) of the template into the part just made.
  static void Kopieren(T& ziel, const T& quelle) {
    if constexpr (requires { ziel.CopyFrom(&quelle); })
      ziel.CopyFrom(&quelle);
    else
      ziel.AddStrings(quelle);
  }

  std::unique_ptr<T> FObjekt;
  const T* FVorlage = &Leer();
};

// A part that every record has, held inside the record instead of in a heap block of its
// own; `->`, `*` and `get()` as with an owning pointer that is never nil.
template <class T>
class TTeil {
 public:
  T* get() { return &FObjekt; }
  const T* get() const { return &FObjekt; }
  T* operator->() { return &FObjekt; }
  const T* operator->() const { return &FObjekt; }
  T& operator*() { return FObjekt; }
  const T& operator*() const { return FObjekt; }

 private:
  T FObjekt;
};

class TPersonendaten : public TObject {
 public:
  UString ID;      // GML identifier of the person object
  UString Anrede;  // "Frau", "Herr", "Firma" or empty
  UString Firma;
  UString Titel;
  UString Vorname;
  UString Nachname;
  UString Geburtsname;
  UString Geburtsdatum;  // "dd.mm.yyyy" when the object held "yyyy-mm-dd"
  UString Beruf;

  void Clear();
  // Clear, then every field of the other person (nullptr leaves this one cleared).
  void CopyFrom(const TPersonendaten* obPerson);
  // All fields but ID equal (case-sensitive); False for nullptr.
  bool IsEqual(const TPersonendaten* obPerson) const;
  // Fills the person from an "AX_Person" document; nullptr clears it.
  void Load(const TQVTXML* obXML);
  // The children of the document that Load reads.
  static const std::vector<RawBytes>& Felder();
};

class TAdressdaten : public TObject {
 public:
  UString ID;  // GML identifier of the address object
  UString PLZ;
  UString Ort;  // town, possibly with country before and district after it
  UString Strasse;
  UString Hausnummer;
  UString PLZPostfach;
  UString Postfach;

  void Clear();
  void CopyFrom(const TAdressdaten* obAdresse);
  // All fields but ID equal (case-sensitive); False for nullptr.
  bool IsEqual(const TAdressdaten* obAdresse) const;
  // Fills the address from an "AX_Anschrift" document; nullptr changes nothing.
  void Load(const TQVTXML* obXML);
  // The children of the document that Load reads.
  static const std::vector<RawBytes>& Felder();
};

class TKontaktdaten : public TObject {
 public:
  UString ID;  // GML identifier of the address object the data came from
  // Made on first write: nearly every address has at most one empty line per list.
  TBeiBedarf<TStringList> Telefon;
  TBeiBedarf<TStringList> Fax;
  TBeiBedarf<TStringList> Handy;
  TBeiBedarf<TStringList> Email;
  TBeiBedarf<TStringList> Web;

  void Clear();
  // Clear, then the ID and the lines of each list of the other record.
  void CopyFrom(const TKontaktdaten* obKontaktdaten);
  // Appends the telephone, fax, mobile, e-mail and web entries of an "AX_Anschrift"
  // document; afterwards every list has at least one (possibly empty) line. nullptr
  // changes nothing.
  void Load(const TQVTXML* obXML);
  // The children of the document that Load reads.
  static const std::vector<RawBytes>& Felder();
};

class TFlurstuecksdaten : public TObject {
 public:
  UString ID;  // GML identifier of the parcel
  UString Gemarkung;
  UString Gemeindeschluessel;
  UString Flur;
  UString Flurstueck;
  UString Rechtswert;
  UString Hochwert;
  UString Buchflaeche;
  UString Flurstueckslage;
  UString Baulastnr;
  UString Nutzungsart;
  UString FlurstuecksinfotypID;  // office-database id of the type, decimal text
  UString BuchungsNr;
  UString Grundbuchblatt;

  // The fourteen fields from ID to Grundbuchblatt; the type name is left alone.
  void Clear();
  void CopyFrom(const TFlurstuecksdaten* obFlurstueck);

  // Name of the office database's parcel-information type. Setting it looks the id up;
  // an unknown name empties name and id.
  const UString& GetFlurstuecksinfotyp() const { return FsFlurstuecksinfotyp; }
  void SetFlurstuecksinfotyp(const UString& sName);

 private:
  UString FsFlurstuecksinfotyp;
};

// One row of the owner list: one owner (or married couple) with one address.
class TEintrag : public TObject {
 public:
  bool Checked = false;
  UString GEObueroAdressID = u"-1";    // "-1" while the office database has no match
  bool GEObueroAdressIDFixed = false;  // chosen by the user or written; matching leaves it
  UString Flurstuecksnummer;
  UString FlurstueckID;
  UString AdressID;
  UString AdresstypID;
  UString AdresstypenEntfernt;     // the types the user took out of AdresstypID in the window ("|")
  UString AdresstypenMitgebracht;  // the delivery's types, or the user's choice in the window ("|")
  UString Buchungsblattkennzeichen;
  TAdresseHerkunft Herkunft = ahKataster;
  void* Item = nullptr;  // the list row that shows the entry; not owned
  TTeil<TPersonendaten> Person;
  TBeiBedarf<TPersonendaten> Person2;  // the spouse; made on first write, as most entries have none
  TTeil<TAdressdaten> Adresse;
  TTeil<TKontaktdaten> Kontaktdaten;
  TTeil<TFlurstuecksdaten> Flurstuecksdaten;

  // Origin of the address from its quality data: the last responsible party named
  // "Grundbuch"/"Grundbuchamt" or "Kataster" decides; land register and cadastre both
  // when none is named.
  void SetHerkunft(const TQVTXML* obXML);
  // The children of the address document that SetHerkunft reads.
  static const std::vector<RawBytes>& HerkunftFelder();
  // "Firma, Nachname, Vorname", with the spouse appended after " und ".
  UString GetName() const;
  // Both persons come from person objects.
  bool GetEhepaar() const;
};

// A cadastral district.
class TGemarkung : public TObject {
 public:
  UString Nr;
  UString Name;
};
