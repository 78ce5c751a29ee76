/*
 * Runs the transaction commands of a connection. Where SQLite's own connection is present
 * (obDirekt), BEGIN, COMMIT, ROLLBACK and savepoints run as SQL through sqlite3_exec. Otherwise
 * the driver's autocommit is switched off for the transaction, and SQLEndTran ends it.
 * oTransaktion marks a transaction begun here, and TransaktionOffen tells whether the database
 * still holds it open.
 */
#include "platform/ado/ado.h"

#include "platform/ado/ado_intern.h"

using namespace ado_intern;

// ---- Transactions ----------------------------------------------------------------------------

bool TADOConnection::TransaktionOffen() {
  if (!GetConnected()) return false;
  if (obDirekt) return sqlite3_get_autocommit(obDirekt->db) == 0;
  if (oSQLite) return true;  // the driver's own connection cannot be asked
  // Makes Fehlgeschlagen return at once, so a failure of this probe is not counted or recorded as
  // the caller's failure.
  oFrageTransaktion = true;
  bool offen = false;
  try {
    TADOQuery q(this);
    q.SQL = u"SELECT @@TRANCOUNT;";
    q.Open();
    // An empty result, a count of 0 or any exception all answer false.
    offen = !q.Eof() && q.Fields(0).AsInteger() > 0;
  } catch (const std::exception&) {
  }
  oFrageTransaktion = false;
  return offen;
}

namespace {

// Throws the driver's own diagnostics of the connection, or sText when the driver gave none.
void TransaktionsFehler(SQLHDBC dbc, const UString& sText) {
  UString text = DiagText(SQL_HANDLE_DBC, dbc);
  throw EADOError(text.empty() ? sText : text);
}

// The driver's commit mode: automatic (every statement on its own) or manual.
void AutoCommit(SQLHDBC dbc, bool oAn) {
  const SQLRETURN r = SQLSetConnectAttr(
      dbc, SQL_ATTR_AUTOCOMMIT,
      reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(oAn ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF)), SQL_IS_UINTEGER);
  if (!SQL_SUCCEEDED(r)) TransaktionsFehler(dbc, u"Die Transaktion kann nicht gesteuert werden.");
}

}  // namespace

void TADOConnection::BeginTrans() {
  if (!GetConnected()) throw EADOError(u"Die Verbindung zur Datenbank ist nicht ge\u00F6ffnet.");
  if (oTransaktion) throw EADOError(u"Eine Transaktion ist schon offen.");
  Anweisung(u"BEGIN", [this] {
    if (obDirekt) {
      // the statements run through the driver share this connection, and with it the transaction
      DirektSteuern("BEGIN IMMEDIATE;");
    } else {
      AutoCommit(hdbc, false);
    }
  });
  // Set only after Anweisung returned, so a BEGIN that threw leaves no transaction marked.
  oTransaktion = true;
  oVerloren = false;
}

void TADOConnection::CommitTrans() {
  if (!oTransaktion) throw EADOError(u"Keine Transaktion offen.");
  // a failed commit leaves the transaction to RollbackTrans (SQLite may have ended it itself)
  Anweisung(u"COMMIT", [this] {
    if (obDirekt) {
      DirektSteuern("COMMIT;");
    } else {
      if (!SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, hdbc, SQL_COMMIT)))
        TransaktionsFehler(hdbc, u"Die Transaktion kann nicht abgeschlossen werden.");
      // A commit that throws skips this, so autocommit stays off until RollbackTrans turns it on
      // again.
      AutoCommit(hdbc, true);
    }
  });
  oTransaktion = false;
}

void TADOConnection::RollbackTrans() {
  if (!oTransaktion) return;
  WillExecute(u"ROLLBACK");
  // Cleared before the rollback runs, so even a rollback that throws leaves the connection marked
  // outside a transaction.
  oTransaktion = false;
  oVerloren = false;
  if (obDirekt) {
    // SQLite may already have ended the transaction itself; ROLLBACK runs only while one is still
    // open.
    if (sqlite3_get_autocommit(obDirekt->db) == 0) DirektSteuern("ROLLBACK;");
    return;
  }
  const bool ok = SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, hdbc, SQL_ROLLBACK));
  // Runs whether or not the rollback succeeded, before its failure is thrown.
  AutoCommit(hdbc, true);
  if (!ok) TransaktionsFehler(hdbc, u"Die Transaktion kann nicht zur\u00FCckgenommen werden.");
}

void TADOConnection::Steuern(const UString& sSQL) {
  if (!oTransaktion) throw EADOError(u"Keine Transaktion offen.");
  Anweisung(sSQL, [&] {
    if (obDirekt)
      DirektSteuern(Text8(sSQL));
    else
      TRun run(this, sSQL);
  });
}

void TADOConnection::DirektSteuern(const RawBytes& sSQL) {
  if (sqlite3_exec(obDirekt->db, sSQL.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
    // Keeps the extended code for Fehlgeschlagen, which classifies the failure by it.
    tLetzteDiag.iSQLite = sqlite3_extended_errcode(obDirekt->db);
    throw EADOError(From8Bit(sqlite3_errmsg(obDirekt->db)));
  }
}

void TADOConnection::Savepoint(const UString& sName) {
  Steuern((oSQLite ? u"SAVEPOINT " : u"SAVE TRANSACTION ") + sName + u";");
}

void TADOConnection::RollbackToSavepoint(const UString& sName) {
  Steuern((oSQLite ? u"ROLLBACK TO " : u"ROLLBACK TRANSACTION ") + sName + u";");
}

void TADOConnection::ReleaseSavepoint(const UString& sName) {
  // On SQL Server nothing runs.
  if (oSQLite) Steuern(u"RELEASE " + sName + u";");
}
