/*
 * Keeps an ini file as a list of sections, each a list of lines that hold their original text, so
 * writing back reproduces comments and lines that are not understood. The constructor splits the
 * file into these sections, with a headerless first section for the lines before any header.
 * AbschnittFinden and KeyFinden compare trimmed names without regard to case and return the first
 * match. Write methods edit lines in memory, rebuilding the text only of the keys they touch, and
 * UpdateFile joins all lines into a temporary file that then replaces the target; TIniFile calls
 * UpdateFile after each change.
 */
#include "platform/inifile.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/environ.h"
#include "platform/rtl.h"
#include "platform/streams.h"

namespace {

// Only space and tab count as blanks; other whitespace stays part of names and values.
bool IstBlank(char16_t c) { return c == u' ' || c == u'\t'; }

UString BlanksWeg(const UString& s) {
  std::size_t a = 0, e = s.size();
  while (a < e && IstBlank(s[a])) ++a;
  while (e > a && IstBlank(s[e - 1])) --e;
  return s.substr(a, e - a);
}

// Each line break becomes one blank, with CR LF counted as a single break: "a\r\nb\rc\nd" becomes
// "a b c d". Written text therefore cannot add lines to the file.
UString EinzeiligMachen(const UString& s) {
  UString r;
  r.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == u'\r') {
      r += u' ';
      if (i + 1 < s.size() && s[i + 1] == u'\n') ++i;
    } else if (s[i] == u'\n') {
      r += u' ';
    } else {
      r += s[i];
    }
  }
  return r;
}

}  // namespace

TMemIniFile::TMemIniFile(const UString& sFileName) : FFileName(sFileName) {
  // Index 0 is always this headerless section: EraseSection stops before it, Clear restores it,
  // and FAbschnitte.back() is therefore never called on an empty vector.
  FAbschnitte.push_back(TAbschnitt{});  // the lines before the first section
  if (sFileName.empty() || !EnvironFileExists(sFileName)) return;
  TStringList lines;
  lines.LoadFromFile(sFileName);  // EFOpenError when it cannot be read
  for (int i = 0; i < lines.Count(); ++i) {
    const UString& line = lines[i];
    const UString t = BlanksWeg(line);
    // A header is a line whose first non-blank is '[' with a ']' somewhere after it; text after
    // the ']' is ignored, so "  [Main] x" names "Main". A '[' without ']' stays a plain line.
    if (!t.empty() && t.front() == u'[') {
      const std::size_t close = t.find(u']');
      if (close != UString::npos) {
        TAbschnitt a;
        a.Name = BlanksWeg(t.substr(1, close - 1));
        a.Header = true;
        a.Zeilen.push_back(TZeile{line, {}, {}, false});  // the header line itself
        FAbschnitte.push_back(std::move(a));
        continue;
      }
    }
    TZeile z{line, {}, {}, false};
    // Keys are recognised only after a header has been seen (more than one section) and not on ';'
    // lines. The split is at the first '=': "a=b=c" gives key "a" and value "b=c"; "=x" has an
    // empty key and stays plain text.
    if (FAbschnitte.size() > 1 && !t.empty() && t.front() != u';') {
      const std::size_t eq = t.find(u'=');
      if (eq != UString::npos) {
        z.Key = BlanksWeg(t.substr(0, eq));
        z.Value = BlanksWeg(t.substr(eq + 1));
        z.IsKey = !z.Key.empty();
      }
    }
    FAbschnitte.back().Zeilen.push_back(std::move(z));
  }
}

TMemIniFile::~TMemIniFile() = default;

const TMemIniFile::TAbschnitt* TMemIniFile::AbschnittFinden(const UString& sSection) const {
  const UString name = BlanksWeg(sSection);
  for (const TAbschnitt& a : FAbschnitte)
    if (a.Header && AnsiSameText(a.Name, name)) return &a;
  return nullptr;
}

TMemIniFile::TAbschnitt* TMemIniFile::AbschnittFinden(const UString& sSection) {
  // The non-const overload reuses the const search; the cast is sound because this object is
  // non-const here.
  return const_cast<TAbschnitt*>(static_cast<const TMemIniFile*>(this)->AbschnittFinden(sSection));
}

const TMemIniFile::TZeile* TMemIniFile::KeyFinden(const TAbschnitt& a, const UString& sIdent) {
  const UString name = BlanksWeg(sIdent);
  for (const TZeile& z : a.Zeilen)
    if (z.IsKey && AnsiSameText(z.Key, name)) return &z;
  return nullptr;
}

UString TMemIniFile::ReadString(const UString& sSection, const UString& sIdent, const UString& sDefault) const {
  const TAbschnitt* a = AbschnittFinden(sSection);
  if (a == nullptr) return sDefault;
  const TZeile* z = KeyFinden(*a, sIdent);
  return z != nullptr ? z->Value : sDefault;
}

int TMemIniFile::ReadInteger(const UString& sSection, const UString& sIdent, int iDefault) const {
  // An empty value such as "Key=" gives the default just like a missing key.
  const UString s = ReadString(sSection, sIdent, UString());
  if (s.empty()) return iDefault;
  return StrToIntDef(s, iDefault);
}

bool TMemIniFile::ReadBool(const UString& sSection, const UString& sIdent, bool oDefault) const {
  // The default goes in as 1 or 0, so a missing or non-numeric value returns it unchanged.
  return ReadInteger(sSection, sIdent, oDefault ? 1 : 0) != 0;
}

void TMemIniFile::WriteString(const UString& sSection, const UString& sIdent, const UString& sValue) {
  // Key and section names are made single-line as well, so no name can split the file's structure.
  // The line keeps the value's blanks, while Value holds it trimmed, as a later read of the file
  // would.
  const UString key = BlanksWeg(EinzeiligMachen(sIdent));
  const UString value = EinzeiligMachen(sValue);
  TAbschnitt* a = AbschnittFinden(sSection);
  if (a == nullptr) {
    TAbschnitt neu;
    neu.Name = BlanksWeg(EinzeiligMachen(sSection));
    neu.Header = true;
    neu.Zeilen.push_back(TZeile{u"[" + neu.Name + u"]", {}, {}, false});
    // A blank line between the sections, as the file is easier to read so.
    TAbschnitt& letzter = FAbschnitte.back();
    // The blank separator is added only when the previous last line is not already blank; an empty
    // headerless section gets none.
    if (!letzter.Zeilen.empty() && !BlanksWeg(letzter.Zeilen.back().Text).empty())
      letzter.Zeilen.push_back(TZeile{});
    FAbschnitte.push_back(std::move(neu));
    // The pointer stays valid for the rest of this call because FAbschnitte is not changed again.
    a = &FAbschnitte.back();
  }
  // An existing key keeps its position and its spelling from the file (z->Key); only the value
  // part of its line is rebuilt.
  if (auto* z = const_cast<TZeile*>(KeyFinden(*a, key))) {
    z->Value = BlanksWeg(value);
    z->Text = z->Key + u"=" + value;
    return;
  }
  // After the last line of the section that is not blank.
  std::size_t pos = a->Zeilen.size();
  while (pos > 1 && BlanksWeg(a->Zeilen[pos - 1].Text).empty()) --pos;
  // pos never drops below 1, so the header line at index 0 stays first; trailing blank lines stay
  // after the new key. For [header, "a=1", "", ""] pos ends at 2, right after "a=1".
  a->Zeilen.insert(a->Zeilen.begin() + static_cast<std::ptrdiff_t>(pos),
                   TZeile{key + u"=" + value, key, BlanksWeg(value), true});
}

void TMemIniFile::WriteInteger(const UString& sSection, const UString& sIdent, int iValue) {
  WriteString(sSection, sIdent, IntToStr(iValue));
}

void TMemIniFile::WriteBool(const UString& sSection, const UString& sIdent, bool oValue) {
  WriteString(sSection, sIdent, oValue ? u"1" : u"0");
}

bool TMemIniFile::SectionExists(const UString& sSection) const { return AbschnittFinden(sSection) != nullptr; }

bool TMemIniFile::ValueExists(const UString& sSection, const UString& sIdent) const {
  const TAbschnitt* a = AbschnittFinden(sSection);
  return a != nullptr && KeyFinden(*a, sIdent) != nullptr;
}

// Each name is listed once: KeyFinden returns the first line of a name, so later duplicates fail
// the identity test.
void TMemIniFile::ReadSection(const UString& sSection, TStringList& obKeys) const {
  obKeys.Clear();
  const TAbschnitt* a = AbschnittFinden(sSection);
  if (a == nullptr) return;
  for (const TZeile& z : a->Zeilen)
    if (z.IsKey && KeyFinden(*a, z.Key) == &z) obKeys.Add(z.Key);
}

// Sections are listed once each, by the same first-match test as keys.
void TMemIniFile::ReadSections(TStringList& obSections) const {
  obSections.Clear();
  for (const TAbschnitt& a : FAbschnitte)
    if (a.Header && AbschnittFinden(a.Name) == &a) obSections.Add(a.Name);
}

void TMemIniFile::EraseSection(const UString& sSection) {
  const UString name = BlanksWeg(sSection);
  // Walks backward so each erase shifts only indexes already visited, and stops before index 0;
  // every section of that name, duplicates included, is removed.
  for (std::size_t i = FAbschnitte.size(); i-- > 1;)
    if (FAbschnitte[i].Header && AnsiSameText(FAbschnitte[i].Name, name))
      FAbschnitte.erase(FAbschnitte.begin() + static_cast<std::ptrdiff_t>(i));
}

void TMemIniFile::DeleteKey(const UString& sSection, const UString& sIdent) {
  TAbschnitt* a = AbschnittFinden(sSection);
  if (a == nullptr) return;
  // Only the first matching key goes; a later duplicate of the same name then becomes the one that
  // is read.
  if (const TZeile* z = KeyFinden(*a, sIdent)) a->Zeilen.erase(a->Zeilen.begin() + (z - a->Zeilen.data()));
}

void TMemIniFile::Clear() {
  FAbschnitte.clear();
  // Restores the headerless section at index 0 that the rest of the class expects.
  FAbschnitte.push_back(TAbschnitt{});
}

void TMemIniFile::UpdateFile() {
  namespace fs = std::filesystem;
  TStringList lines;
  for (const TAbschnitt& a : FAbschnitte)
    for (const TZeile& z : a.Zeilen) lines.Add(z.Text);
  // No byte-order mark, unless the text itself begins with the character U+FEFF: written
  // bare, that character would read back as a mark and be lost.
  lines.WriteBOM = lines.Count() > 0 && !lines[0].empty() && lines[0].front() == u'\uFEFF';

  const fs::path ziel(UStringToUtf8(FFileName));
  fs::path neu = ziel;
  // The temporary file sits beside the target with ".neu" appended, so the rename below stays
  // within one file system.
  neu += ".neu";
  const UString sNeu = Utf8ToUString(neu.string());
  try {
    lines.SaveToFile(sNeu);
  } catch (const EStreamError& e) {
    std::error_code ignoriert;
    fs::remove(neu, ignoriert);
    // The reason names the file the user knows, not the one beside it.
    const UString text = StringReplace(e.Message(), sNeu, FFileName, rfReplaceAll);
    // Keeps a write failure apart from every other stream error, which is reported as
    // EFCreateError.
    if (dynamic_cast<const EWriteError*>(&e) != nullptr) throw EWriteError(text);
    throw EFCreateError(text);
  }
  std::error_code ec;
  const fs::file_status alt = fs::status(ziel, ec);
  // The new file takes the old file's permissions; a failure here goes unreported, since the
  // rename resets ec.
  if (!ec && fs::exists(alt)) fs::permissions(neu, alt.permissions(), ec);
  fs::rename(neu, ziel, ec);
  // A failed rename leaves the old file as it was; only the temporary is removed.
  if (ec) {
    std::error_code ignoriert;
    fs::remove(neu, ignoriert);
    throw EFCreateError(u"Cannot create file \"" + FFileName + u"\". " + Utf8ToUString(ec.message()));
  }
}

void TIniFile::WriteString(const UString& sSection, const UString& sIdent, const UString& sValue) {
  // WriteInteger and WriteBool go through this virtual WriteString, so they write the file too.
  TMemIniFile::WriteString(sSection, sIdent, sValue);
  UpdateFile();
}

void TIniFile::EraseSection(const UString& sSection) {
  TMemIniFile::EraseSection(sSection);
  UpdateFile();
}

void TIniFile::DeleteKey(const UString& sSection, const UString& sIdent) {
  TMemIniFile::DeleteKey(sSection, sIdent);
  UpdateFile();
}
