/*
 * Forwards every call of the window to a THelpFile that it creates in its constructor and owns for
 * its whole life, so the archive, tree, index and handlers all live in that one object. The event
 * accessors return references to THelpFile's own std::function members, so assigning through them
 * sets the handlers THelpFile calls.
 */
#include "helpviewer/helpdocument.h"

#include "helpviewer/helpfile.h"

THelpDocument::THelpDocument() : FFile(std::make_unique<THelpFile>()) {}
// Defaulted here, where THelpFile is a complete type, because destroying the unique_ptr needs its
// definition.
THelpDocument::~THelpDocument() = default;

bool THelpDocument::LoadHelpFile(const UString& sFile, const UString& sPage, bool oShowPage) {
  return FFile->LoadHelpFile(sFile, sPage, oShowPage);
}
void THelpDocument::ClearHelpFile() { FFile->ClearHelpFile(); }
bool THelpDocument::IsOpen() const { return FFile->obZip != nullptr; }
bool THelpDocument::EntryRead(const UString& sEntryName, TStream& M) {
  // The short-circuit returns False without touching M when no archive is open, for example after
  // ClearHelpFile.
  return FFile->obZip && ArchiveEntryRead(*FFile->obZip, sEntryName, M);
}
std::vector<UString> THelpDocument::TitleSearch(const UString& sText) const { return FFile->TitleSearch(sText); }
UString THelpDocument::PageUrlByName(const UString& sName) const { return FFile->PageUrlByName(sName); }
bool THelpDocument::PageUrlByKeyword(const UString& sKeyword, UString& sURL) const {
  return FFile->PageUrlByKeyword(sKeyword, sURL);
}
const UString& THelpDocument::HelpFileName() const { return FFile->sHelpFile; }
const UString& THelpDocument::StartPage() const { return FFile->sStartPage; }
THelpTree& THelpDocument::Contents() { return FFile->tvInhalt; }
const TStringList& THelpDocument::Index() const { return FFile->lbIndex; }
std::function<void(const UString&)>& THelpDocument::OnStatus() { return FFile->OnStatus; }
std::function<void(bool)>& THelpDocument::OnBusy() { return FFile->OnBusy; }
std::function<void()>& THelpDocument::OnClear() { return FFile->OnClear; }
std::function<void()>& THelpDocument::OnLoaded() { return FFile->OnLoaded; }
std::function<void(const UString&)>& THelpDocument::OnShowPage() { return FFile->OnShowPage; }
