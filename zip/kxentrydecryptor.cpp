/*
 * Builds an encrypted entry's decryptor by handing the entry to the crypt module's factory.
 */
#include "zip/kxentrydecryptor.h"

#include "zip/kxcrypt.h"
#include "zip/kxdirmanager.h"

std::unique_ptr<TKXEntryDecryptor> KXCreateEntryDecryptor(const TDirItem& item, TKXBaseArchiver& archiver) {
  (void)archiver;
  // The scheme is chosen from the entry alone; the archiver is not consulted.
  return KXCreateCryptDecryptor(item);
}
