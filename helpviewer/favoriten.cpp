#include "helpviewer/favoriten.h"

#include <filesystem>
#include <system_error>

#include "base/qvtenvironment.h"
#include "base/qvtxml.h"
#include "base/qvtxmlfile.h"
#include "platform/rtl.h"
#include "platform/streams.h"

namespace {

const RawBytes kRoot = "Favoriten";
const RawBytes kHelpFile = "Hilfedatei";
const RawBytes kFavorite = "Favorit";
const RawBytes kName = "Name";

UString NameOf(const TQVTXMLElement* element) {
  UString sName;
  element->AttributeGet(kName, sName);
  return sName;
}

// The last element of the help file's name; nullptr when none.
TQVTXMLElement* HelpFileElement(TQVTXML& xml, const UString& sHelpFile) {
  if (!xml.HasRoot()) return nullptr;
  const UString sName = ExtractFileName(sHelpFile);
  TQVTXMLElement* root = xml.GetRoot();
  TQVTXMLElement* found = nullptr;
  for (int i = 0; i < root->GetChildCount(); ++i) {
    TQVTXMLElement* child = root->GetChild(i);
    if (child->GetName() == kHelpFile && NameOf(child) == sName) found = child;
  }
  return found;
}

// The position of the first favourite named sName below element; -1 when none.
int FavoriteIndex(const TQVTXMLElement* element, const UString& sName) {
  if (element == nullptr || sName.empty()) return -1;
  for (int i = 0; i < element->GetChildCount(); ++i) {
    const TQVTXMLElement* child = element->GetChild(i);
    if (child->GetName() == kFavorite && NameOf(child) == sName) return i;
  }
  return -1;
}

// Writes the document as UTF-8 beside the file and puts it in the file's place.
bool WriteReplacing(TQVTXML& xml, const UString& sFile) {
  xml.SetEncoding(qvtxeUTF8);
  const UString sTemp = sFile + u".neu";
  if (!XMLToFile(xml, sTemp)) {
    DeleteFile(sTemp);
    return false;
  }
  std::error_code error;
  std::filesystem::rename(std::filesystem::path(sTemp), std::filesystem::path(sFile), error);
  if (error) {
    DeleteFile(sTemp);
    return false;
  }
  return true;
}

// Reads the file for a change. A file that does not read whole is kept as
// "<file>.beschaedigt" before it is written again with what could be read; False when that
// copy cannot be made (nothing is written then).
bool ReadForChange(TQVTXML& xml, const UString& sFile) {
  if (!FileExists(sFile) || XMLFromFile(xml, sFile)) return true;
  std::error_code error;
  std::filesystem::copy_file(std::filesystem::path(sFile), std::filesystem::path(sFile + u".beschaedigt"),
                             std::filesystem::copy_options::overwrite_existing, error);
  return !error;
}

}  // namespace

UString FavoritenDateiName(const UString& sProgramFolder, const UString& sUserName, const UString& sDocumentsFolder) {
  const UString sFile = FileNameClean(sUserName, UString()) + u"-ZPX-Favoriten.xml";
  const UString sProgram = IncludeTrailingPathDelimiter(sProgramFolder);
  for (const char16_t* sub : {u"Benutzer", u"User"})
    if (DirectoryExists(sProgram + sub)) return sProgram + sub + PathDelim + sFile;
  return IncludeTrailingPathDelimiter(sDocumentsFolder) + sFile;
}

std::vector<UString> TFavoriten::FavoritesLoad() const {
  std::vector<UString> names;
  if (sFavoritenDatei.empty() || !FileExists(sFavoritenDatei)) return names;
  TQVTXML xml;
  XMLFromFile(xml, sFavoritenDatei);  // a damaged file gives what could be read
  const TQVTXMLElement* element = HelpFileElement(xml, sHelpFile);
  if (element == nullptr) return names;
  for (int i = 0; i < element->GetChildCount(); ++i) {
    const TQVTXMLElement* child = element->GetChild(i);
    if (child->GetName() != kFavorite) continue;
    const UString sName = NameOf(child);
    if (!sName.empty() && !child->tValue.StringGet().empty()) names.push_back(sName);
  }
  return names;
}

bool TFavoriten::FavoriteUrlGet(const UString& sName, UString& sURL) const {
  sURL.clear();
  if (sFavoritenDatei.empty() || !FileExists(sFavoritenDatei)) return false;
  TQVTXML xml;
  XMLFromFile(xml, sFavoritenDatei);
  const TQVTXMLElement* element = HelpFileElement(xml, sHelpFile);
  const int i = FavoriteIndex(element, sName);
  if (i < 0) return false;
  sURL = element->GetChild(i)->tValue.StringGet();
  return !sURL.empty();
}

bool TFavoriten::FavoriteAdd(const UString& sName, const UString& sURL) {
  if (sFavoritenDatei.empty()) return false;
  // A new account may have no documents folder yet: the first favourite makes it.
  const UString sFolder = ExtractFilePath(sFavoritenDatei);
  if (!sFolder.empty() && !ForceDirectories(sFolder)) return false;
  TQVTXML xml;
  if (!ReadForChange(xml, sFavoritenDatei)) return false;
  // A new or unreadable file starts with the root alone.
  if (xml.GetRoot()->GetName().empty()) xml.GetRoot()->SetName(kRoot);
  TQVTXMLElement* element = HelpFileElement(xml, sHelpFile);
  if (element == nullptr) {
    element = xml.GetRoot()->ChildNew(kHelpFile);
    element->AttributeSet(kName, ExtractFileName(sHelpFile));
  }
  TQVTXMLElement* favorite = element->ChildNew(kFavorite);
  favorite->AttributeSet(kName, sName);
  favorite->tValue.StringSet(sURL);
  xml.SetAusgabe(qvtxaEinrueckung);
  return WriteReplacing(xml, sFavoritenDatei);
}

bool TFavoriten::FavoriteRemove(const UString& sName) {
  if (sFavoritenDatei.empty() || !FileExists(sFavoritenDatei)) return false;
  TQVTXML xml;
  if (!ReadForChange(xml, sFavoritenDatei)) return false;
  TQVTXMLElement* element = HelpFileElement(xml, sHelpFile);
  const int i = FavoriteIndex(element, sName);
  if (i < 0) return false;
  element->ChildExtract(i);
  xml.SetAusgabe(qvtxaEinrueckung);
  return WriteReplacing(xml, sFavoritenDatei);
}
