// The batch the entries of a write go into, and the transaction of one entry in it
// (gbschreiben_eintrag.cpp); the write action (gbschreiben.cpp) holds the batch and takes back
// what its lost entries changed.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "platform/ustring.h"
#include "transfer/gbschreiben_intern.h"

namespace gbschreiben_intern {

// Messages of the database held back while statements run for an entry: a message waits for
// the user, and no transaction may wait with it. Each one marks the entry as failed.
struct TGehalteneMeldungen {
  std::vector<std::pair<TGeobueroMeldung, UString>> meldungen;
  bool oFehler = false;
  void Meldung(TGeobueroMeldung art, const UString& text) {
    meldungen.emplace_back(art, text);
    oFehler = true;
  }
};

// What the statements of one entry did; counted once they took effect.
struct TEintragsZahlen {
  bool oNeu = false, oAktualisiert = false;
  int iFlurstueckeNeu = 0, iFlurstueckeVorhanden = 0, iFlurstueckeFehlen = 0;
};

// An entry written into the open batch, with everything its writing changed outside the
// database: should the batch be lost, exactly this is taken back.
struct TVorgemerkt {
  TSchreibZeile* Zeile;
  TEintrag* Eintrag;
  UString IDVorher;
  bool oFixedVorher;
  TEintragsZahlen Zahlen;
  UString NeueID;        // the address it inserted
  UString Geloescht;     // the deleted address the new one stands for
  bool oPerson = false;  // the address made for the entry's person
  // The user's answer on its stored address: written once more, the entry is not asked again.
  TAntwort Antwort;
  struct TAndere {
    TSchreibZeile* Zeile;
    UString ID;
    int Bild;
  };
  std::vector<TAndere> Andere;  // rows of the same person given the address, as they were
};

// The transaction the entries of a write go into, and the entries in it. On SQLite's own
// connection the entries go in batches: one transaction holds several entries, each in a
// savepoint of its own, so that a failed statement takes back its own entry alone while a
// commit (the costly part of a small transaction) serves many. The write commits the batch
// before anything waits for the user, after kEintraege entries and at its end; a write cut off
// before a commit leaves the batch's entries as they were. A batch is lost when its commit
// fails or the database ends its transaction: every entry in it is as it was, in the database
// and (the write takes back what Vorgemerkt holds) in memory. Elsewhere every entry is a
// transaction of its own, and so it is in the batch while Einzeln holds: a batch of one entry.
class TStapel {
 public:
  static constexpr int kEintraege = 256;
  explicit TStapel(TGeobuero& gb);
  // Rolls an open batch back.
  ~TStapel();
  TStapel(const TStapel&) = delete;
  TStapel& operator=(const TStapel&) = delete;

  bool Gestapelt() const { return oGestapelt; }
  bool Offen() const { return oOffen; }
  // Begins the batch's transaction when none is open (raises EADOError), then calls OnBegonnen.
  void Beginnen();
  std::function<void()> OnBegonnen;
  // An entry went into the batch; true when the batch is full.
  bool Vormerken(TVorgemerkt v);
  // Every entry from now on in a batch of its own (oEinzeln) or not; what held before.
  bool Einzeln(bool oEinzeln) { return std::exchange(this->oEinzeln, oEinzeln); }
  // Commits the batch: false, with the error, when the commit failed and everything of the
  // batch was taken back. Either way Entnehmen then gives its entries.
  bool Festschreiben(UString& sFehler);
  // Takes the batch back (lost); the error where that failed ("" else).
  UString Zuruecknehmen();
  // The entries of the batch, committed or lost; the batch is empty afterwards.
  std::vector<TVorgemerkt> Entnehmen() { return std::exchange(eintraege, {}); }
  // How many batches were lost so far: an entry that waited while one was lost starts anew.
  unsigned Verluste() const { return iVerluste; }

 private:
  TGeobuero& gb;
  bool oGestapelt = false;
  bool oOffen = false;
  bool oEinzeln = false;
  unsigned iVerluste = 0;
  std::vector<TVorgemerkt> eintraege;
};

// The statements of one entry: a savepoint in the batch, or a transaction of its own. The
// database's messages meanwhile are held back (Meldungen). Ende keeps the entry's statements
// when nothing failed and takes them back otherwise.
class TEintragsTransaktion {
 public:
  TEintragsTransaktion(TGeobuero& gb, TStapel& stapel);
  // Takes back when Ende was not reached.
  ~TEintragsTransaktion();
  TEintragsTransaktion(const TEintragsTransaktion&) = delete;
  TEintragsTransaktion& operator=(const TEintragsTransaktion&) = delete;

  TGehalteneMeldungen& Gehalten() { return gehalten; }
  // A step failed without a message of its own.
  void Fehler() { gehalten.oFehler = true; }
  // A step failed, or the database ended the transaction (no statement of the entry runs then).
  bool Fehlgeschlagen() const;
  enum TEnde {
    teGeschrieben,       // the statements took effect (or will with the batch's commit)
    teZurueckgenommen,   // they were taken back; the batch's other entries stay
    teStapelVerloren     // they could not be taken back alone: the whole batch was taken back
  };
  TEnde Ende();
  // Takes the entry's statements back (nothing was written yet).
  TEnde Abbrechen();
  // The messages held back, in order (after Ende or Abbrechen).
  const std::vector<std::pair<TGeobueroMeldung, UString>>& Meldungen() const { return gehalten.meldungen; }

 private:
  TEnde Zuruecknehmen();

  TGeobuero& gb;
  TStapel& stapel;
  bool oOffen = false;
  TGehalteneMeldungen gehalten;
};

}  // namespace gbschreiben_intern
