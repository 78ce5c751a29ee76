// Matches 5,000 owner entries against 100,000 cached office addresses (SoundEx code and edit
// distance of the names, then the postal address) and prints the time of the whole run.
//
// usage: matching_bench [--entries 5000] [--addresses 100000] [--runs 3]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "datasources/defs.h"
#include "platform/rtl.h"
#include "transfer/geobuero.h"
#include "transfer/namensabgleich.h"

namespace {

// First names shared by the stored addresses and the entries; several carry umlauts, so the
// matching also sees names that are not plain ASCII.
const char16_t* const kVornamen[] = {u"Hans",       u"Erika",      u"J\u00FCrgen", u"Gisela",
                                     u"Bj\u00F6rn", u"K\u00E4the", u"Ulrich",      u"S\u00F6ren",
                                     u"Anna-Lena",  u"Peter",      u"Maria",       u"G\u00FCnther"};
// Syllables that Nachname joins into surnames; none of them ends in "x".
const char16_t* const kSilben[] = {u"M\u00FCl", u"ler",  u"Sch\u00E4", u"fer",  u"Wei",  u"\u00DF",
                                   u"Kr\u00FC", u"ger",  u"B\u00F6hm", u"ann",  u"Ho",   u"ff",
                                   u"Ja",       u"berg", u"stein",     u"hau",  u"sen",  u"brink",
                                   u"kamp",     u"mei",  u"er",        u"wald", u"dorf", u"land"};
const char16_t* const kStrassen[] = {u"Hauptstra\u00DFe", u"Lindenallee", u"Am M\u00FChlbach",
                                     u"Gro\u00DFe Gasse", u"Bahnhofstr.", u"F\u00F6rsterweg"};
const char16_t* const kOrte[] = {u"F\u00FCrth", u"L\u00FCbeck", u"G\u00F6ttingen", u"W\u00FCrzburg", u"M\u00FCnster"};

// Seconds on the steady clock; only differences between two calls are used, since its epoch is
// unspecified.
double Sekunden() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

UString Nachname(std::mt19937& rnd) {
  UString s;
  const int n = 2 + static_cast<int>(rnd() % 2);
  for (int i = 0; i < n; ++i) s += kSilben[rnd() % std::size(kSilben)];
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  int iEintraege = 5000, iAdressen = 100000, iLaeufe = 3;
  // Options are read in flag/value pairs, so a flag without a value at the end is ignored; atoi
  // turns a non-number into 0.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--entries") == 0) iEintraege = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--addresses") == 0) iAdressen = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--runs") == 0) iLaeufe = std::atoi(argv[i + 1]);
  }
  // The fixed seed makes every run of the program build the same addresses and entries, so timings
  // can be compared between runs.
  std::mt19937 rnd(7);
  TGeobuero gb;
  gb.obListGBAdresse = std::make_unique<std::vector<std::unique_ptr<TGBAdresse>>>();
  for (int i = 0; i < iAdressen; ++i) {
    auto a = std::make_unique<TGBAdresse>();
    a->ID = IntToStr(i + 1);
    a->Vorname = kVornamen[rnd() % std::size(kVornamen)];
    a->Nachname = Nachname(rnd);
    a->Strasse = kStrassen[rnd() % std::size(kStrassen)];
    a->Hausnr = IntToStr(1 + static_cast<int>(rnd() % 80));
    a->Ort = kOrte[rnd() % std::size(kOrte)];
    // Postal codes fall in 10000 to 99998.
    a->PLZ = IntToStr(10000 + static_cast<int>(rnd() % 89999));
    gb.obListGBAdresse->push_back(std::move(a));
  }
  // a third of the entries are stored addresses (some written slightly differently)
  std::vector<std::unique_ptr<TEintrag>> eintraege;
  for (int i = 0; i < iEintraege; ++i) {
    auto e = std::make_unique<TEintrag>();
    // Every third entry copies a random stored address. When i is also even (0, 6, 12, ...), the
    // surname is kept exact; otherwise (3, 9, ...) an "e" is appended, so that name only nearly
    // matches.
    if (i % 3 == 0) {
      const TGBAdresse& a = *(*gb.obListGBAdresse)[rnd() % gb.obListGBAdresse->size()];
      e->Person->Vorname = a.Vorname;
      e->Person->Nachname = i % 2 == 0 ? a.Nachname : a.Nachname + u"e";
      e->Adresse->Strasse = a.Strasse;
      e->Adresse->Hausnummer = a.Hausnr;
      e->Adresse->Ort = a.Ort;
      e->Adresse->PLZ = a.PLZ;
    } else {
      e->Person->Vorname = kVornamen[rnd() % std::size(kVornamen)];
      // The appended "x" keeps these surnames different from every generated one, because no
      // syllable ends in "x".
      e->Person->Nachname = Nachname(rnd) + u"x";
      e->Adresse->Ort = kOrte[rnd() % std::size(kOrte)];
    }
    eintraege.push_back(std::move(e));
  }

  std::vector<double> zeiten;
  double ersterLauf = 0;
  int gefunden = 0, mehrfach = 0;
  for (int lauf = 0; lauf < iLaeufe; ++lauf) {
    gefunden = mehrfach = 0;
    const double t0 = Sekunden();
    for (auto& e : eintraege) {
      // The entry's address id is reset before each match, so every run starts the entries from
      // the same id.
      e->GEObueroAdressID = u"-1";
      UString ergebnis;
      const int bild = GBAdressIDErmitteln(e.get(), gb, nullptr, ergebnis);
      gefunden += bild == ciBildVorhanden;
      mehrfach += bild == ciBildVorhandenMehrfach;
    }
    zeiten.push_back(Sekunden() - t0);
    // The first run's time is kept apart before the sort below reorders the times.
    if (lauf == 0) ersterLauf = zeiten.back();
  }
  // After sorting, front() is the best run and size()/2 is the median; with an even count this is
  // the upper middle, for example index 2 of 4 runs.
  std::sort(zeiten.begin(), zeiten.end());
  std::printf(
      "matching: %d entries against %d addresses: first run %.3f s (with the addresses' codes and index), "
      "best %.3f s, median %.3f s (%d runs)\n",
      iEintraege, iAdressen, ersterLauf, zeiten.front(), zeiten[zeiten.size() / 2], iLaeufe);
  // These counts are reset at the start of each run, so they come from the last run only; "new" is
  // every entry that was neither found nor found several times.
  std::printf("found %d, several %d, new %d\n", gefunden, mehrfach, iEintraege - gefunden - mehrfach);
  return 0;
}
