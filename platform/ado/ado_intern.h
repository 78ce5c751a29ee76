// What the files of the database layer share: the conversions of 8-bit text, the driver's
// messages, the connection's prepared statements, SQLite's own connection under the driver and
// the runs of a statement through the driver.
#pragma once

#include <sql.h>
#include <sqlext.h>
#include <sqlite3.h>

#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/ado/ado.h"

namespace ado_intern {

UString FromCp1252(std::string_view s);
RawBytes ToCp1252(const UString& s);
bool IsValidUtf8(std::string_view s);

SQLWCHAR* W(const UString& s);
// Bytes of an 8-bit driver: UTF-8 where they are valid UTF-8, else Windows-1252.
UString From8Bit(std::string_view bytes);
SQLCHAR* A(RawBytes& s);

// What the last failed call met (see TADOConnection::Fehlgeschlagen): the records DiagText read,
// or SQLite's result code where SQLite's own connection ran the statement.
struct TDiagZustand {
  std::vector<TADODiagnose> saetze;
  int iSQLite = -1;
};
extern thread_local TDiagZustand tLetzteDiag;

// The driver's messages of the last call on the handle, one per line; acht: the driver talks
// 8-bit text (see TADOConnection::Text8).
UString DiagText(SQLSMALLINT type, SQLHANDLE handle, bool acht = false);
[[noreturn]] void Fail(SQLSMALLINT type, SQLHANDLE handle, const UString& what, bool acht = false);

UString AsciiLower(UString s);
UString AsciiUpper(UString s);

}  // namespace ado_intern

// A prepared statement of one form with the buffers its parameters are bound to. Whole numbers
// and texts keep their kind in a form; a text longer than its buffer binds a larger one.
struct TADOConnection::TPreparedStatement {
  SQLHSTMT h = nullptr;
  std::size_t iRuns = 0;
  std::vector<char> gebunden;  // 0, or how the parameter is bound: 't'ext, 'i'nteger, 'r'eal
  std::vector<std::string> texte;
  std::vector<SQLBIGINT> zahlen;
  std::vector<double> reals;
  std::vector<SQLLEN> laengen;
};

// The driver prepares a statement that changes rows anew on every run, even a prepared one.
// On SQLite such statements run on the driver's connection itself, prepared once per form,
// with the values bound as the driver binds them; each one commits on its own as through the
// driver. Nothing when the statement does not take that way (no parameter form, rows as
// result, a form SQLite does not prepare): the driver runs it.
struct TADOConnection::TDirekt {
  static constexpr std::size_t kHoechstens = 200;
  sqlite3* db = nullptr;
  std::unordered_map<UString, sqlite3_stmt*> formen;  // nullptr: the form runs through the driver
  ~TDirekt() { Freigeben(); }
  void Freigeben() {
    for (auto& [form, s] : formen) sqlite3_finalize(s);
    formen.clear();
  }
};

namespace ado_intern {

// A statement handle freed on every way out.
class TStatement {
 public:
  explicit TStatement(TADOConnection* connection) {
    if (connection == nullptr || !connection->GetConnected())
      throw EADOError(u"Die Verbindung zur Datenbank ist nicht ge\u00F6ffnet.");
    con = connection;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, connection->ConnectionHandle(), &h)))
      Fail(SQL_HANDLE_DBC, connection->ConnectionHandle(), u"Die Anweisung kann nicht angelegt werden.");
  }
  ~TStatement() {
    if (h != nullptr) SQLFreeHandle(SQL_HANDLE_STMT, h);
  }
  TStatement(const TStatement&) = delete;
  TStatement& operator=(const TStatement&) = delete;

  // Runs the text; False for a statement that found no rows to change.
  bool Exec(const UString& sql) {
    const bool acht = con->IsSQLite();  // 8-bit text, see Text8
    RawBytes sql8 = acht ? con->Text8(sql) : RawBytes();
    const SQLRETURN r = acht ? SQLExecDirect(h, A(sql8), SQL_NTS) : SQLExecDirectW(h, W(sql), SQL_NTS);
    if (r == SQL_NO_DATA) return false;
    if (!SQL_SUCCEEDED(r)) Fail(SQL_HANDLE_STMT, h, u"Die Anweisung ist fehlgeschlagen.", acht);
    return true;
  }
  SQLHSTMT h = nullptr;
  const TADOConnection* con = nullptr;
};

// One run of a statement. On SQLite a statement whose literals can travel as parameters runs
// through the prepared statement of its form (parsed once per connection), else the text is
// run as it is on a handle of its own. The handle holds the result until the run ends.
class TRun {
 public:
  TRun(TADOConnection* connection, const UString& sql) {
    if (connection == nullptr || !connection->GetConnected())
      throw EADOError(u"Die Verbindung zur Datenbank ist nicht ge\u00F6ffnet.");
    con = connection;
    const UString text = connection->PrepareSQL(sql);
    UString form;
    std::vector<TADOParameter> werte;
    if (connection->IsSQLite() && ADOParameterize(text, form, werte)) p = connection->Prepared(form);
    if (p == nullptr) {
      eigene.emplace(connection);
      h = eigene->h;
      oDaten = eigene->Exec(text);
      return;
    }
    h = p->h;
    ++p->iRuns;
    Binden(werte);
    const SQLRETURN r = SQLExecute(h);
    oDaten = r != SQL_NO_DATA;
    if (oDaten && !SQL_SUCCEEDED(r)) Fail(SQL_HANDLE_STMT, h, u"Die Anweisung ist fehlgeschlagen.", Acht());
  }
  ~TRun() {
    if (p != nullptr) SQLFreeStmt(h, SQL_CLOSE);  // the statement ends: its transaction too
  }
  TRun(const TRun&) = delete;
  TRun& operator=(const TRun&) = delete;

  SQLHSTMT h = nullptr;
  bool oDaten = true;  // false: a statement that found no rows to change
  // The driver talks 8-bit text (SQLite), see Text8.
  bool Acht() const { return con->IsSQLite(); }

 private:
  void Binden(const std::vector<TADOParameter>& werte) {
    TADOConnection::TPreparedStatement& s = *p;
    if (s.gebunden.size() != werte.size()) {
      s.gebunden.assign(werte.size(), 0);
      s.texte.assign(werte.size(), {});
      s.zahlen.assign(werte.size(), 0);
      s.reals.assign(werte.size(), 0);
      s.laengen.assign(werte.size(), 0);
    }
    for (std::size_t i = 0; i < werte.size(); ++i) {
      const auto nr = static_cast<SQLUSMALLINT>(i + 1);
      SQLRETURN r = SQL_SUCCESS;
      // one form may carry a text at a place where another run had a number
      const char art = werte[i].oText ? 't' : werte[i].oReal ? 'r' : 'i';
      const bool gleich = s.gebunden[i] == art;
      if (art == 'i') {
        s.zahlen[i] = werte[i].iValue;
        s.laengen[i] = 0;
        if (!gleich)
          r = SQLBindParameter(h, nr, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &s.zahlen[i], 0, &s.laengen[i]);
      } else if (art == 'r') {
        s.reals[i] = werte[i].dValue;
        s.laengen[i] = 0;
        if (!gleich)
          r = SQLBindParameter(h, nr, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &s.reals[i], 0, &s.laengen[i]);
      } else {
        const RawBytes t = con->Text8(werte[i].sText);
        std::string& puffer = s.texte[i];
        const bool neu = !gleich || puffer.size() < t.size() + 1;
        if (neu) puffer.resize(std::max<std::size_t>(t.size() + 1, 2 * puffer.size()));
        std::copy(t.begin(), t.end(), puffer.begin());
        puffer[t.size()] = 0;
        s.laengen[i] = static_cast<SQLLEN>(t.size());
        if (neu)
          r = SQLBindParameter(h, nr, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, puffer.size(), 0, puffer.data(),
                               static_cast<SQLLEN>(puffer.size()), &s.laengen[i]);
      }
      if (!SQL_SUCCEEDED(r)) {
        s.gebunden.assign(werte.size(), 0);
        Fail(SQL_HANDLE_STMT, h, u"Der Parameter kann nicht gebunden werden.", Acht());
      }
      s.gebunden[i] = art;
    }
  }

  TADOConnection::TPreparedStatement* p = nullptr;
  const TADOConnection* con = nullptr;
  std::optional<TStatement> eigene;
};

}  // namespace ado_intern
