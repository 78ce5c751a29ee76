// Ini files as Windows keeps them: "[Section]" lines, "Key=Value" lines below them, ";"
// comments. Section and key names are found without regard to case; names and values are
// trimmed of blanks when read; the first of two equal sections or keys counts. Files are
// read as UTF-8 (with or without BOM; UTF-16 with BOM, and Windows-1252 for bytes that are
// no valid UTF-8) and written as UTF-8 without BOM with CR LF line ends. Comments, lines
// that are not understood and the order of everything are kept when the file is written.
#pragma once

#include <vector>

#include "platform/classes.h"
#include "platform/ustring.h"

// The whole file in memory: Write... changes only the memory, UpdateFile writes it out.
class TMemIniFile : public TObject {
 public:
  // Reads the file. A missing file (or an empty name) gives an empty ini; a file that exists
  // but cannot be read raises EFOpenError, so that nobody overwrites what he could not read.
  explicit TMemIniFile(const UString& sFileName);
  ~TMemIniFile() override;

  const UString& FileName() const { return FFileName; }

  UString ReadString(const UString& sSection, const UString& sIdent, const UString& sDefault) const;
  // The value as a decimal (or "$"/"0x" hexadecimal) number; the default for a missing key
  // or a value that is no number.
  int ReadInteger(const UString& sSection, const UString& sIdent, int iDefault) const;
  // ReadInteger with 0/1: any number but 0 is True; a missing key or no number gives the default.
  bool ReadBool(const UString& sSection, const UString& sIdent, bool oDefault) const;

  // Sets the key; a new key goes after the last key of its section, a new section to the
  // end of the file. Line breaks in the value become blanks (a value is one line).
  virtual void WriteString(const UString& sSection, const UString& sIdent, const UString& sValue);
  void WriteInteger(const UString& sSection, const UString& sIdent, int iValue);
  void WriteBool(const UString& sSection, const UString& sIdent, bool oValue);  // "1" / "0"

  bool SectionExists(const UString& sSection) const;
  bool ValueExists(const UString& sSection, const UString& sIdent) const;
  // The key names of a section / the names of all sections, in file order.
  void ReadSection(const UString& sSection, TStringList& obKeys) const;
  void ReadSections(TStringList& obSections) const;
  virtual void EraseSection(const UString& sSection);
  virtual void DeleteKey(const UString& sSection, const UString& sIdent);
  void Clear();

  // Writes the whole file: first into a new file beside it, which then replaces the old
  // one, so that a failed write leaves the old file as it was. Raises EFCreateError or
  // EWriteError with the system's reason.
  void UpdateFile();

 protected:
  // One line of the file; Key is set for "Key=Value" lines inside a section.
  struct TZeile {
    UString Text;  // the line as read (comments, unknown lines); rebuilt for keys
    UString Key;
    UString Value;
    bool IsKey = false;
  };
  struct TAbschnitt {
    UString Name;  // empty for the lines before the first section
    bool Header = false;
    std::vector<TZeile> Zeilen;
  };

 private:
  const TAbschnitt* AbschnittFinden(const UString& sSection) const;
  TAbschnitt* AbschnittFinden(const UString& sSection);
  static const TZeile* KeyFinden(const TAbschnitt& a, const UString& sIdent);

  UString FFileName;
  std::vector<TAbschnitt> FAbschnitte;
};

// The same with Windows' write-through: every Write..., DeleteKey and EraseSection writes
// the file at once (and raises as UpdateFile does).
class TIniFile : public TMemIniFile {
 public:
  using TMemIniFile::TMemIniFile;
  void WriteString(const UString& sSection, const UString& sIdent, const UString& sValue) override;
  void EraseSection(const UString& sSection) override;
  void DeleteKey(const UString& sSection, const UString& sIdent) override;
};
