// The program's database access: a connection opened from an ADO-style connection string,
// SQL text executed on it, and a forward recordset whose fields are read by name. It runs
// over unixODBC. The connection strings the program builds name an OLE DB provider; they
// are mapped to ODBC connection strings in ADOConnectionStringToODBC, the one place that
// knows which ODBC driver stands for which provider.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/classes.h"
#include "platform/exceptions.h"
#include "platform/ustring.h"

// Every failure of the database layer; the message carries the driver's own text.
QVT_EXCEPTION_CLASS(EADOError, Exception)

// What a failed statement met: the database refused the statement (a constraint, a trigger, a
// statement it cannot run, a cancelled one), another connection held a lock past the wait, or
// a fault of the database itself, which refuses every write until it is mended: a full disk,
// an input/output error, a read-only or a damaged database, a lost connection.
enum TADOFehlerArt { afAbgelehnt, afGesperrt, afVoll, afEinAusgabe, afNurLesen, afBeschaedigt, afVerbindung };
inline bool IstDatenbankDefekt(TADOFehlerArt a) { return a >= afVoll; }

// What a failure of SQLite met, by SQLite's result code (primary or extended: SQLITE_FULL,
// SQLITE_IOERR_*, SQLITE_READONLY_*, SQLITE_CORRUPT*, SQLITE_NOTADB, SQLITE_CANTOPEN,
// SQLITE_BUSY*, SQLITE_LOCKED*; SQLITE_CONSTRAINT* and every other code is a refused
// statement). SQLite's texts decide only where no code is given (iCode <= 0) or the code is the
// generic SQLITE_ERROR, which says no more than its text.
TADOFehlerArt ADOSQLiteFehlerArt(int iCode, const UString& sText);

// One diagnostic record of a failed call: its SQLSTATE, the native error and the text.
struct TADODiagnose {
  UString sState;
  int iNative = 0;
  UString sText;
};

// SQLite's result code that a record of the SQLite ODBC driver carries: its native error, else
// the number in parentheses the driver appends to the text ("... (19)"); -1 when it carries none.
int ADOSQLiteCode(const TADODiagnose& d);

// What a failure of SQL Server met, by all of its diagnostic records (an informational record
// first, a PRINT of a trigger, hides no fault): a connection exception (08...), a lock (a
// deadlock, a lock's wait run out, a timeout on a live connection), the documented faults of
// the database (a full file group or log, a read-only database, an operating system error on
// reading or writing, damaged pages); anything else is a refused statement. Every failure on a
// connection the driver reports dead (SQL_ATTR_CONNECTION_DEAD) is a lost connection.
TADOFehlerArt ADOServerFehlerArt(const std::vector<TADODiagnose>& aSaetze, bool oVerbindungTot);

// The database's text of a failure as one kind of it: the driver's prefixes ("[SQLite]",
// "[FreeTDS][SQL Server]") and the result code SQLite's driver appends left out; of SQL
// Server's texts the values too: a text in single quotes but a name after "constraint",
// "object", "index", "table", "column", "database" (the names SQL Server quotes in double
// quotes stay in any case), the contents of parentheses (duplicate key values).
UString ADOFehlerTextArt(const UString& sText, bool oSQLite);

// One literal of a statement taken out as a parameter: a string literal (its text, quotes
// undone), a whole number or a number with a decimal point.
struct TADOParameter {
  bool oText = true;
  UString sText;
  std::int64_t iValue = 0;
  bool oReal = false;  // a number with a point: dValue
  double dValue = 0;
};

// The statement with its string literals and numbers as parameters "?", the values in order;
// SQLite gives it the same meaning and stores the same bytes (a number with a point takes the
// value SQLite's own reading of the digits gives). Kept as they stand: the result columns of a
// SELECT (they name the columns), whatever follows ORDER BY, GROUP BY or LIMIT, string literals
// with a NUL or "{" (ODBC escapes). False when the text runs only as it is: no SELECT, INSERT,
// UPDATE or DELETE, comments, parameters or several statements of its own, blob or N''
// literals, numbers with an exponent, whole numbers of more than 18 digits, numbers with a
// point of more than 17.
bool ADOParameterize(const UString& sSQL, UString& sForm, std::vector<TADOParameter>& aParams);

// The value of a key of a "key=value;key=value" connection string: keys compared without
// regard to ASCII case, values trimmed, a value may be enclosed in '"' or "'" or "{...}".
// False when the key is absent.
bool ADOConnectionStringValue(const UString& sConnection, const UString& sKey, UString& sValue);

// The whole text of a file: UTF-16 when it starts with a byte-order mark (LE or BE), UTF-8
// after a UTF-8 mark or when its bytes are valid UTF-8, else Windows-1252. False when the
// file cannot be read.
bool ADOReadTextFile(const UString& sFileName, UString& sText);

// The connection string a UDL file holds (read as ADOReadTextFile does): the first line that is
// neither empty, nor a "[section]", nor a ";" comment is the connection string. Empty when
// the file cannot be read.
UString ADOReadUDLFile(const UString& sFileName);

// The ODBC driver to name in a connection string for a driver registered under one of the
// names (odbcinst.ini), else the first existing library of the list of paths; the name is
// returned in braces when it is a registered name. Empty when none is found.
UString ADOFindODBCDriver(const std::vector<UString>& asNames, const std::vector<UString>& asLibraries);

// Maps an ADO connection string to the ODBC connection string that opens the same database:
//   Provider=SQLOLEDB.1 / SQLOLEDB / SQLNCLI11.1 / SQLNCLI11 (Microsoft SQL Server)
//       -> the FreeTDS driver: Server (Data Source "host,port" gives Port, "host\instance"
//          stays), Database (Initial Catalog), UID (User Id), PWD (Password),
//          ClientCharset=UTF-8; "Integrated Security" cannot be had and is dropped.
//   Provider=SQLite3 (the embedded office database)
//       -> the SQLite3 driver: Database (Data Source, the database file).
//   File Name=<udl file> -> the mapping of the UDL file's connection string.
//   A string without Provider and File Name (e.g. "Driver=...;Database=...") is passed on.
// Raises EADOError for another provider or a missing driver.
UString ADOConnectionStringToODBC(const UString& sConnection);

class TADOConnection : public TObject {
 public:
  TADOConnection();
  ~TADOConnection() override;
  TADOConnection(const TADOConnection&) = delete;
  TADOConnection& operator=(const TADOConnection&) = delete;

  const UString& GetConnectionString() const { return FConnectionString; }
  // Closes an open connection first.
  void SetConnectionString(const UString& value);
  bool GetConnected() const { return hdbc != nullptr; }
  // True opens (EADOError on failure; the connection stays closed), False closes.
  void SetConnected(bool value);

  // Opens the connection with the mapped connection string; nothing when open already.
  virtual void Open();
  virtual void Close();

  // Runs one statement that returns no rows; the number of rows it changed (-1 unknown).
  // Raises EADOError, also when the connection is closed.
  int Execute(const UString& sSQL);
  // Whether Execute runs the SQLite statements that change rows on the driver's SQLite
  // connection itself (the driver would prepare each of them anew on every run).
  bool IsSQLiteDirekt() const { return obDirekt != nullptr; }

  // SQLite through the driver's own connection (IsSQLiteDirekt): moves the write-ahead log into
  // the database file and empties it; false, without waiting, where another connection reads
  // from the log (or the connection is no such one).
  bool SQLiteLogLeeren();
  // SQLite through the driver's own connection: the database was opened for reading only (its
  // file could not be opened for writing then; it stays so until the connection is opened
  // anew).
  bool SQLiteNurLesend() const;
  // SQLite through the driver's own connection: the file at the database's path is no longer
  // the one the connection has open (it was deleted, or another file took its place).
  bool SQLiteDateiVerschoben() const;
  // SQLite through the driver's own connection: whether closing it takes its log into the file (a
  // checkpoint, as SQLite does by default) or leaves the file and its log as they lie.
  void SQLiteCheckpointBeimSchliessen(bool oMit);

  // Transactions (ADO's BeginTrans, CommitTrans, RollbackTrans): the statements from
  // BeginTrans on take effect together at CommitTrans, or none of them at RollbackTrans (or
  // when the connection is closed or the process ends before). On SQLite BeginTrans takes the
  // database's write lock at once (waiting for it as for any lock), so what the transaction
  // reads stays true until it ends; elsewhere through the driver's manual commit mode.
  // Raise EADOError; a failed CommitTrans leaves the transaction open (RollbackTrans ends it),
  // a failed ROLLBACK ends it all the same (but for one that OnWillExecute refuses).
  void BeginTrans();
  void CommitTrans();
  void RollbackTrans();
  bool InTransaction() const { return oTransaktion; }
  // A database ends a transaction itself on some failures (SQLite: a full disk, an I/O error,
  // out of memory, a trigger's RAISE(ROLLBACK), a constraint ON CONFLICT ROLLBACK; SQL Server:
  // a deadlock, XACT_ABORT). After every failed statement the connection asks the database
  // whether its transaction is still open (SQLite's autocommit state, SQL Server's
  // @@TRANCOUNT); where it is gone, every statement until RollbackTrans raises EADOError
  // without running, so that none commits on its own, and CommitTrans fails.
  bool TransaktionVerloren() const { return oVerloren; }
  // The failed statements of this connection so far, and what the last one met (a statement
  // refused unrun while the transaction is lost keeps what the failure that ended it met).
  unsigned Fehlerzahl() const { return iFehler; }
  TADOFehlerArt LetzterFehler() const { return letzterFehler; }
  // The database's code of the last failed statement: SQLite's result code (extended where
  // SQLite's own connection ran it), SQL Server's native error of the record that decided what
  // it met; -1 when the failure carried none (a failure of the connection layer itself).
  int LetzterFehlerCode() const { return iLetzterCode; }
  // The kind of the latest failure this connection met with the text it raised (the latest
  // failures are kept): the database's code (SQLite's primary one), the statement (its form with the
  // values taken out, see ADOParameterize; of an INSERT, UPDATE or DELETE only what it does and
  // the table, since the columns an entry fills vary) and the database's text as
  // ADOFehlerTextArt gives it. One refusal has one kind, whether the statement ran through the
  // driver or on SQLite's own connection. "" when the text is that of none of them.
  UString FehlerArt(const UString& sText) const;
  // The failures so far that were faults of the database itself (IstDatenbankDefekt), and the
  // last of them with the database's text.
  unsigned Defekte() const { return iDefekte; }
  // SQLite: a statement found the database damaged or no database (afBeschaedigt). From then on
  // until the connection is closed it writes nothing into the file or its log, so that both stay
  // as they were when the damage was found and can still be moved aside whole: every statement that
  // may write or commit (all but SELECT, WITH, EXPLAIN, BEGIN, SAVEPOINT, ROLLBACK and PRAGMA
  // without a value) is refused unrun with the damage's text, as what it met, no checkpoint is made
  // (SQLiteLogLeeren refuses), and closing the connection takes nothing into the file.
  bool Beschaedigt() const { return oBeschaedigt; }
  TADOFehlerArt LetzterDefekt() const { return letzterDefekt; }
  const UString& LetzterDefektText() const { return sLetzterDefekt; }
  // Savepoints of the open transaction (SQLite's SAVEPOINT, ROLLBACK TO and RELEASE, SQL
  // Server's SAVE TRANSACTION and ROLLBACK TRANSACTION) under a plain name: RollbackToSavepoint
  // takes back what ran since the savepoint and keeps it and the transaction;
  // ReleaseSavepoint ends it and keeps what ran. Raise EADOError.
  void Savepoint(const UString& sName);
  void RollbackToSavepoint(const UString& sName);
  void ReleaseSavepoint(const UString& sName);

  // Called with the text of every statement before it runs (also "BEGIN", "COMMIT",
  // "ROLLBACK" of the transactions); an exception it raises fails the statement (ADO's
  // WillExecute, where a handler can cancel the statement). Unset: nothing.
  std::function<void(const UString&)> OnWillExecute;
  void WillExecute(const UString& sSQL) {
    if (OnWillExecute) OnWillExecute(sSQL);
  }
  // Runs lauf as the statement sSQL (Execute, TADOQuery::Open, the transaction's control):
  // refused unrun while the transaction is lost, WillExecute first, a failure noted (its kind,
  // and whether the transaction survived it) and raised again. Internal to the database layer.
  template <class F>
  decltype(auto) Anweisung(const UString& sSQL, F&& lauf) {
    try {
      Vorher(sSQL);
      return lauf();
    } catch (const std::exception& e) {
      Fehlgeschlagen(e);
      throw;
    }
  }

  // Whether the open connection goes to SQLite (its SQL dialect differs, see Prepare).
  bool IsSQLite() const { return oSQLite; }
  // The bytes of a text for SQLite: UTF-8, or Windows-1252 for a database whose schema names
  // are in it (written through a driver manager that chose Latin-1).
  bool IsCp1252() const { return oCp1252; }
  RawBytes Text8(const UString& s) const;
  // The statement as this connection's database takes it: SQLite gets "SELECT TOP n ..."
  // as "SELECT ... LIMIT n"; everything else passes unchanged.
  UString PrepareSQL(const UString& sSQL) const;

  // ODBC handles for the query (nullptr when closed).
  void* ConnectionHandle() const { return hdbc; }

  // The statement handle prepared for the form of a parameterized SQLite statement (see
  // ADOParameterize), prepared on first use and kept while the connection is open; nullptr
  // when the form does not prepare (the text then runs as it is). Internal to the database
  // layer.
  struct TPreparedStatement;
  TPreparedStatement* Prepared(const UString& sForm);

 protected:
  // Opens the ODBC connection string itself (the mapping already done).
  void OpenODBC(const UString& sODBC);

 private:
  UString FConnectionString;
  UString FODBC;  // the ODBC connection string it was opened with
  void* henv = nullptr;
  void* hdbc = nullptr;
  bool oSQLite = false;
  bool oCp1252 = false;
  bool oTransaktion = false;
  bool oVerloren = false;  // the database ended the transaction
  bool oBeschaedigt = false;  // see Beschaedigt
  unsigned iFehler = 0;
  TADOFehlerArt letzterFehler = afAbgelehnt;
  unsigned iDefekte = 0;
  TADOFehlerArt letzterDefekt = afAbgelehnt;
  UString sLetzterDefekt;
  int iLetzterCode = -1;
  UString sAnweisung;  // the statement running
  // the latest failures: the text they raised with and their kind (see FehlerArt)
  std::vector<std::pair<UString, UString>> aFehlerArten;
  bool oFrageTransaktion = false;  // asking whether the transaction is open
  bool TransaktionOffen();
  void Vorher(const UString& sSQL);
  void Fehlgeschlagen(const std::exception& e);
  struct TPreparedStatements;
  std::unique_ptr<TPreparedStatements> obPrepared;
  // Statements that change rows, on the driver's own SQLite connection (see Execute).
  struct TDirekt;
  std::unique_ptr<TDirekt> obDirekt;
  std::optional<int> DirektAusfuehren(const UString& sSQL);
  // A statement of the transaction's control, on SQLite's connection itself where there is one.
  void Steuern(const UString& sSQL);
  // A statement run on SQLite's connection itself (IsSQLiteDirekt); EADOError with SQLite's text.
  void DirektSteuern(const RawBytes& sSQL);
};

enum TFieldType { ftUnknown, ftString, ftInteger, ftFloat, ftDate, ftDateTime };

// One value of a result row as the query holds it.
struct TADOCell {
  bool oNull = true;
  std::int64_t iValue = 0;  // ftInteger
  double dValue = 0;        // ftFloat
  UString sValue;           // every other type, as the driver writes it
};

class TADOQuery;

// One column of the current row of a query.
class TField {
 public:
  UString FieldName;
  TFieldType DataType = ftUnknown;

  bool IsNull() const;
  // Text of the value ("" for NULL); numbers in the invariant form ("." decimals).
  UString AsString() const;
  // The value as Windows-1252 text, as an 8-bit string field gives it.
  RawBytes AsAnsiString() const;
  // NULL gives 0; a text that is no integer raises EConvertError.
  int AsInteger() const;
  // NULL gives 0; raises EConvertError for a text that is no number.
  Extended AsFloat() const;
  // NULL gives 0; dates are read as "yyyy-mm-dd[ hh:nn:ss]"; EConvertError otherwise.
  TDateTime AsDateTime() const;

 private:
  friend class TADOQuery;
  const TADOCell* Current() const;  // nullptr without a current row
  const TADOQuery* obQuery = nullptr;
  int iIndex = 0;
};

// A statement on a connection; after Open its rows are read front to back with Eof/Next.
class TADOQuery : public TObject {
 public:
  explicit TADOQuery(TADOConnection* _Connection = nullptr) : Connection(_Connection) {}
  ~TADOQuery() override;

  TADOConnection* Connection;  // not owned
  UString SQL;

  // Runs SQL and reads its rows. Raises EADOError (closed connection, statement error).
  void Open();
  void Close();
  bool Active() const { return oActive; }
  // Runs SQL as a statement without rows; the number of rows changed (-1 unknown).
  int ExecSQL();

  bool Eof() const { return !oActive || iRow >= static_cast<int>(rows.size()); }
  void Next();
  void First() { iRow = 0; }
  int RecordCount() const { return static_cast<int>(rows.size()); }

  int FieldCount() const { return static_cast<int>(fields.size()); }
  TField& Fields(int index);
  // nullptr when the result has no column of that name (ASCII case ignored).
  TField* FindField(const UString& sName);
  // EADOError "<name>: Feld nicht gefunden" when there is none.
  TField& FieldByName(const UString& sName);
  // The field names of the result, in order.
  void GetFieldNames(TStringList& obList) const;

 private:
  friend class TField;
  void Lesen();
  std::vector<std::unique_ptr<TField>> fields;
  std::vector<std::vector<TADOCell>> rows;
  int iRow = 0;
  bool oActive = false;
};
