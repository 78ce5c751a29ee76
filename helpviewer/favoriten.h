// The favourites of the help viewer: named links to pages, kept per user in one XML file
// for all help files.
//
//   <Favoriten>
//     <Hilfedatei Name="Eignerbruecke.zpx">        one per help file name (the last counts)
//       <Favorit Name="Programmstart">start.htm</Favorit>
//     </Hilfedatei>
//   </Favoriten>
//
// The file is never kept open: every operation reads it whole, and every change writes it
// whole as UTF-8 into a file beside it, which then replaces it, so that a failed write
// leaves the old file as it was.
#pragma once

#include <vector>

#include "platform/ustring.h"

// The favourites file of sUserName (cleaned for a file name): in sProgramFolder's
// "Benutzer" folder when it exists, else in its "User" folder when that exists, else in
// sDocumentsFolder. Folders with or without their trailing delimiter.
UString FavoritenDateiName(const UString& sProgramFolder, const UString& sUserName, const UString& sDocumentsFolder);

class TFavoriten {
 public:
  // Path of the favourites file; empty: favourites are off.
  UString sFavoritenDatei;
  // The open help file; its name without folder selects the favourites.
  UString sHelpFile;

  // The names of the open help file's favourites that have a name and a URL, in file order.
  std::vector<UString> FavoritesLoad() const;
  // The URL of the first favourite of exactly that name; False (empty) when none.
  bool FavoriteUrlGet(const UString& sName, UString& sURL) const;
  // Appends a favourite (the file, and its folder, are created when missing); the result of
  // writing the file.
  bool FavoriteAdd(const UString& sName, const UString& sURL);
  // Deletes the first favourite of that name; True when one was deleted and the file written.
  bool FavoriteRemove(const UString& sName);
};
