/*
 * Reads a query's whole result into memory and serves the current row through TField. Open first
 * drops any earlier result, then runs Lesen inside the connection's Anweisung, so a failure is
 * counted and raised again. Lesen describes the columns, maps each SQL type to a TFieldType, then
 * fetches every row and reads each cell with SQLGetData into a TADOCell. Eof, Next and First only
 * move iRow over the stored rows. A TField reaches its cell through its query and column index, so
 * it lives only until the next Close or Open.
 */
#include "platform/ado/ado.h"

#include <cmath>

#include "platform/ado/ado_intern.h"
#include "platform/rtl.h"

using namespace ado_intern;

namespace {

// NUMERIC and DECIMAL count as integers only without decimals: DECIMAL(10,0) gives ftInteger and
// DECIMAL(10,2) gives ftFloat. Every type not listed here, the character types among them, is read
// as text.
TFieldType MapType(SQLSMALLINT type, SQLSMALLINT scale) {
  switch (type) {
    case SQL_INTEGER:
    case SQL_SMALLINT:
    case SQL_TINYINT:
    case SQL_BIGINT:
    case SQL_BIT:
      return ftInteger;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
      return ftFloat;
    case SQL_NUMERIC:
    case SQL_DECIMAL:
      return scale == 0 ? ftInteger : ftFloat;
    case SQL_TYPE_DATE:
    case SQL_DATE:
      return ftDate;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
      return ftDateTime;
    default:
      return ftString;
  }
}

// Integers are read in one call as a 64-bit value and floats as a double; the indicator alone
// marks NULL. Text comes in pieces until the driver returns SQL_SUCCESS or SQL_NO_DATA. acht is
// passed on to Fail, which raises with the statement's diagnostics.
void ReadCell(SQLHSTMT h, SQLUSMALLINT col, TFieldType type, bool wide, bool acht, TADOCell& cell) {
  SQLLEN ind = 0;
  SQLRETURN r;
  if (type == ftInteger) {
    SQLBIGINT v = 0;
    r = SQLGetData(h, col, SQL_C_SBIGINT, &v, sizeof(v), &ind);
    if (!SQL_SUCCEEDED(r)) Fail(SQL_HANDLE_STMT, h, u"Der Wert kann nicht gelesen werden.", acht);
    cell.oNull = ind == SQL_NULL_DATA;
    cell.iValue = v;
    return;
  }
  if (type == ftFloat) {
    double v = 0;
    r = SQLGetData(h, col, SQL_C_DOUBLE, &v, sizeof(v), &ind);
    if (!SQL_SUCCEEDED(r)) Fail(SQL_HANDLE_STMT, h, u"Der Wert kann nicht gelesen werden.", acht);
    cell.oNull = ind == SQL_NULL_DATA;
    cell.dValue = v;
    return;
  }
  if (!wide) {
    // 8-bit text comes as UTF-8 (SQLite, FreeTDS with ClientCharset=UTF-8); anything else
    // is taken as Windows-1252
    std::string bytes;
    char cbuf[4096];
    cell.oNull = false;
    for (;;) {
      r = SQLGetData(h, col, SQL_C_CHAR, cbuf, sizeof(cbuf), &ind);
      if (r == SQL_NO_DATA) break;
      if (!SQL_SUCCEEDED(r)) Fail(SQL_HANDLE_STMT, h, u"Der Wert kann nicht gelesen werden.", acht);
      if (ind == SQL_NULL_DATA) {
        cell.oNull = true;
        return;
      }
      // A truncated piece fills the buffer but for its terminating NUL, so 4095 bytes are taken;
      // otherwise ind is the exact length. A 5000-byte value comes as 4095 bytes
      // (SQL_SUCCESS_WITH_INFO), then 905 bytes (SQL_SUCCESS).
      const SQLLEN n = (ind == SQL_NO_TOTAL || ind >= SQLLEN(sizeof(cbuf))) ? SQLLEN(sizeof(cbuf)) - 1 : ind;
      bytes.append(cbuf, static_cast<std::size_t>(n));
      if (r == SQL_SUCCESS) break;
    }
    cell.sValue = From8Bit(bytes);
    return;
  }
  constexpr SQLLEN kChars = 1024;
  SQLWCHAR buf[kChars];
  cell.oNull = false;
  for (;;) {
    r = SQLGetData(h, col, SQL_C_WCHAR, buf, sizeof(buf), &ind);
    if (r == SQL_NO_DATA) break;
    if (!SQL_SUCCEEDED(r)) Fail(SQL_HANDLE_STMT, h, u"Der Wert kann nicht gelesen werden.", acht);
    if (ind == SQL_NULL_DATA) {
      cell.oNull = true;
      return;
    }
    SQLLEN n;
    // With no total, or with a piece cut short, the characters up to the first NUL are taken, at
    // most 1023, since the last slot holds the terminator.
    if (ind == SQL_NO_TOTAL || ind / SQLLEN(sizeof(SQLWCHAR)) >= kChars) {
      n = 0;
      while (n < kChars - 1 && buf[n] != 0) ++n;
    } else {
      n = ind / SQLLEN(sizeof(SQLWCHAR));
    }
    cell.sValue.append(reinterpret_cast<const char16_t*>(buf), static_cast<std::size_t>(n));
    if (r == SQL_SUCCESS) break;  // the last piece
  }
}

// Reads exactly n decimal digits at pos, with no sign allowed. It is false when the text is too
// short or a character is no digit; "07" with n = 2 gives 7.
bool ParseDigits(const UString& s, std::size_t pos, std::size_t n, int& value) {
  if (pos + n > s.size()) return false;
  value = 0;
  for (std::size_t i = pos; i < pos + n; ++i) {
    if (s[i] < u'0' || s[i] > u'9') return false;
    value = value * 10 + (s[i] - u'0');
  }
  return true;
}

}  // namespace

// ---- TADOQuery and TField ----------------------------------------------------------------

TADOQuery::~TADOQuery() = default;

// Destroying the fields leaves any TField reference from Fields or FieldByName dangling, and it
// resets the row to the first.
void TADOQuery::Close() {
  fields.clear();
  rows.clear();
  iRow = 0;
  oActive = false;
}

// Close runs before the connection is checked, so a failed Open leaves the query inactive, with no
// rows of an earlier result.
void TADOQuery::Open() {
  Close();
  if (Connection == nullptr) throw EADOError(u"Die Verbindung zur Datenbank ist nicht ge\u00F6ffnet.");
  Connection->Anweisung(SQL, [this] { Lesen(); });
}

void TADOQuery::Lesen() {
  TRun st(Connection, SQL);
  SQLSMALLINT cols = 0;
  if (!SQL_SUCCEEDED(SQLNumResultCols(st.h, &cols)))
    Fail(SQL_HANDLE_STMT, st.h, u"Die Abfrage hat kein Ergebnis.", st.Acht());
  // A statement with no result columns, such as an UPDATE, is refused here; ExecSQL runs those.
  if (cols <= 0) throw EADOError(u"Die Abfrage liefert keine Datenmenge.");
  std::vector<bool> wide;  // columns the driver gives as UTF-16
  for (SQLUSMALLINT c = 1; c <= cols; ++c) {
    SQLWCHAR name[512] = {};
    SQLCHAR name8[1024] = {};
    SQLSMALLINT nameLen = 0, type = 0, scale = 0, nullable = 0;
    SQLULEN size = 0;
    if (!SQL_SUCCEEDED(st.Acht() ? SQLDescribeCol(st.h, c, name8, sizeof(name8), &nameLen, &type, &size, &scale, &nullable)
                               : SQLDescribeColW(st.h, c, name, 512, &nameLen, &type, &size, &scale, &nullable)))
      Fail(SQL_HANDLE_STMT, st.h, u"Die Spalten der Abfrage k\u00F6nnen nicht gelesen werden.", st.Acht());
    auto f = std::make_unique<TField>();
    f->FieldName = st.Acht() ? From8Bit(reinterpret_cast<const char*>(name8)) : UString(reinterpret_cast<const char16_t*>(name));
    f->DataType = MapType(type, scale);
    // Only the wide SQL types are read as UTF-16; every other text column is read as 8-bit text.
    wide.push_back(type == SQL_WCHAR || type == SQL_WVARCHAR || type == SQL_WLONGVARCHAR);
    f->obQuery = this;
    f->iIndex = c - 1;
    fields.push_back(std::move(f));
  }
  for (;;) {
    const SQLRETURN r = SQLFetch(st.h);
    if (r == SQL_NO_DATA) break;
    // The driver's text is taken before Close, and Close drops the columns and the rows read so
    // far.
    if (!SQL_SUCCEEDED(r)) {
      UString text = DiagText(SQL_HANDLE_STMT, st.h, st.Acht());
      Close();
      throw EADOError(text.empty() ? u"Die Zeilen der Abfrage k\u00F6nnen nicht gelesen werden." : text);
    }
    std::vector<TADOCell> row(fields.size());
    for (std::size_t c = 0; c < fields.size(); ++c) {
      try {
        ReadCell(st.h, static_cast<SQLUSMALLINT>(c + 1), fields[c]->DataType, wide[c], st.Acht(), row[c]);
      } catch (...) {
        Close();
        throw;
      }
    }
    rows.push_back(std::move(row));
  }
  // Set only after every row is read, so Eof stays true after any failure.
  oActive = true;
}

int TADOQuery::ExecSQL() {
  Close();
  if (Connection == nullptr) throw EADOError(u"Die Verbindung zur Datenbank ist nicht ge\u00F6ffnet.");
  // The earlier result is dropped even though this statement gives no rows.
  return Connection->Execute(SQL);
}

void TADOQuery::Next() {
  // Stops at rows.size(), which Eof reports as the end; further calls change nothing.
  if (iRow < static_cast<int>(rows.size())) ++iRow;
}

TField& TADOQuery::Fields(int index) {
  if (index < 0 || index >= FieldCount()) throw EADOError(u"Feldindex au\u00DFerhalb des g\u00FCltigen Bereichs");
  return *fields[index];
}

TField* TADOQuery::FindField(const UString& sName) {
  const UString key = AsciiLower(sName);
  for (auto& f : fields)
    if (AsciiLower(f->FieldName) == key) return f.get();
  return nullptr;
}

TField& TADOQuery::FieldByName(const UString& sName) {
  TField* f = FindField(sName);
  if (f == nullptr) throw EADOError(sName + u": Feld nicht gefunden");
  return *f;
}

void TADOQuery::GetFieldNames(TStringList& obList) const {
  obList.Clear();
  for (auto& f : fields) obList.Add(f->FieldName);
}

// Null while the query is inactive or past its last row, so the accessors then give NULL, 0 or "".
const TADOCell* TField::Current() const {
  if (obQuery == nullptr || obQuery->Eof()) return nullptr;
  return &obQuery->rows[obQuery->iRow][iIndex];
}

bool TField::IsNull() const {
  const TADOCell* c = Current();
  return c == nullptr || c->oNull;
}

UString TField::AsString() const {
  const TADOCell* c = Current();
  if (c == nullptr || c->oNull) return UString();
  switch (DataType) {
    case ftInteger:
      return IntToStr(c->iValue);
    case ftFloat:
      return FloatToStr(c->dValue, TFormatSettings::Invariant());
    default:
      return c->sValue;
  }
}

RawBytes TField::AsAnsiString() const { return ToCp1252(AsString()); }

int TField::AsInteger() const {
  const TADOCell* c = Current();
  if (c == nullptr || c->oNull) return 0;
  if (DataType == ftInteger) return static_cast<int>(c->iValue);
  if (DataType == ftFloat) return static_cast<int>(Round(c->dValue));
  // Text is tried as an integer first, then as a whole number within int's range: "42.0" gives 42,
  // while "42.5" and "3000000000" raise EConvertError.
  int v = 0;
  if (TryStrToInt(c->sValue, v)) return v;
  Extended e = 0;
  if (TryStrToFloat(Trim(c->sValue), e, TFormatSettings::Invariant()) && e == std::floor(e) &&
      std::fabs(e) < 2147483648.0L)
    return static_cast<int>(e);
  throw EConvertError(u"'" + c->sValue + u"' ist kein g\u00FCltiger Integerwert");
}

Extended TField::AsFloat() const {
  const TADOCell* c = Current();
  if (c == nullptr || c->oNull) return 0;
  if (DataType == ftInteger) return static_cast<Extended>(c->iValue);
  if (DataType == ftFloat) return c->dValue;
  // A date held as text is parsed by AsDateTime and returned as its TDateTime number.
  if (DataType == ftDate || DataType == ftDateTime) return AsDateTime();
  Extended e = 0;
  if (TryStrToFloat(Trim(c->sValue), e, TFormatSettings::Invariant())) return e;
  throw EConvertError(u"'" + c->sValue + u"' ist kein g\u00FCltiger Gleitkommawert");
}

TDateTime TField::AsDateTime() const {
  const TADOCell* c = Current();
  if (c == nullptr || c->oNull) return 0;
  if (DataType == ftInteger) return static_cast<TDateTime>(c->iValue);
  if (DataType == ftFloat) return c->dValue;
  const UString s = Trim(c->sValue);
  int y = 0, m = 0, d = 0, hh = 0, nn = 0, ss = 0;
  TDateTime date = 0, time = 0;
  // Accepts "yyyy-mm-dd" alone, or followed by a space or "T" and "hh:nn:ss". Anything after the
  // seconds, such as fractions, is ignored. A text 11 to 18 characters long fails, and
  // TryEncodeDate and TryEncodeTime refuse a month 13 or an hour 25.
  bool ok = s.size() >= 10 && s[4] == u'-' && s[7] == u'-' && ParseDigits(s, 0, 4, y) && ParseDigits(s, 5, 2, m) &&
            ParseDigits(s, 8, 2, d) && TryEncodeDate(y, m, d, date);
  if (ok && s.size() > 10) {
    ok = s.size() >= 19 && (s[10] == u' ' || s[10] == u'T') && s[13] == u':' && s[16] == u':' &&
         ParseDigits(s, 11, 2, hh) && ParseDigits(s, 14, 2, nn) && ParseDigits(s, 17, 2, ss) &&
         TryEncodeTime(hh, nn, ss, 0, time);
  }
  if (!ok) throw EConvertError(u"'" + c->sValue + u"' ist kein g\u00FCltiges Datum");
  return date + time;
}
