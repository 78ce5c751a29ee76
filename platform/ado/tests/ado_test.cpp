#include "platform/ado/ado.h"

#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>
#include <sqlite3.h>
#include <unistd.h>

#include <sys/wait.h>

#include <algorithm>
#include <charconv>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/ado/sqlitedatei.h"
#include "platform/ado/tests/sqlitefixtures.h"
#include "platform/rtl.h"

namespace {

std::filesystem::path TempPath(const char* name) {
  return std::filesystem::temp_directory_path() /
         (std::string("qvtado_") + std::to_string(getpid()) + "_" + name);
}

UString U(const std::filesystem::path& p) { return Utf8ToUString(p.string()); }

// The shortest text that reads back as the number.
UString Kuerzeste(double d) {
  char b[32];
  return Utf8ToUString(std::string(b, std::to_chars(b, b + sizeof b, d).ptr));
}

void WriteBytes(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

std::string Utf16LeWithBom(const std::string& utf8) {
  std::string out = "\xFF\xFE";
  for (char16_t c : Utf8ToUString(utf8)) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

// A fresh SQLite database file, opened through the SQLite3 provider.
class SqliteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path = TempPath("db.sqlite");
    std::filesystem::remove(path);
    const UString driver = ADOFindODBCDriver({u"SQLite3"}, {u"/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so"});
    if (driver.empty()) GTEST_SKIP() << "SQLite3 ODBC driver not installed";
    // create the file through the driver, then open it as the program does
    TADOConnection create;
    create.SetConnectionString(u"Driver=" + driver + u";Database=" + U(path) + u";");
    create.SetConnected(true);
    create.Close();
    con.SetConnectionString(u"Provider=SQLite3;Data Source=" + U(path) + u";");
    con.SetConnected(true);
  }
  void TearDown() override {
    con.Close();
    std::filesystem::remove(path);
  }
  // Another connection to the database through the driver; it waits for a lock at most 0.2 s.
  void AndereOeffnen(TADOConnection& other) {
    other.SetConnectionString(u"Driver=" +
                              ADOFindODBCDriver({u"SQLite3"}, {u"/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so"}) +
                              u";Database=" + U(path) + u";Timeout=200;");
    other.SetConnected(true);
  }
  std::filesystem::path path;
  TADOConnection con;
};

}  // namespace

TEST(AdoConnectionString, SqlServerProvidersMapToFreeTds) {
  struct Case {
    const char16_t* ado;
    const char16_t* tail;  // what follows the driver
  } cases[] = {
      {u"Provider=SQLOLEDB.1;Persist Security Info=False;User Id=sa;Password=LUNh\u00E4rt_62;"
       u"Initial Catalog=GEOBUERO;Data Source=srv\\SQLEXPRESS;",
       u";Server=srv\\SQLEXPRESS;Database=GEOBUERO;UID=sa;PWD=LUNh\u00E4rt_62;ClientCharset=UTF-8;"},
      {u"Provider=SQLNCLI11.1;Data Source=db.example,1433;Initial Catalog=GB;User Id=GEOb\u00FCro;Password=a;b",
       u";Server=db.example;Port=1433;Database=GB;UID=GEOb\u00FCro;PWD=a;ClientCharset=UTF-8;"},
      {u"Provider=SQLNCLI11.1;Data Source=h;Initial Catalog=GB;User Id=u;Password=\"x;y\"",
       u";Server=h;Database=GB;UID=u;PWD={x;y};ClientCharset=UTF-8;"},
  };
  for (const auto& c : cases) {
    const UString odbc = ADOConnectionStringToODBC(c.ado);
    ASSERT_EQ(odbc.rfind(u"Driver=", 0), 0u) << UStringToUtf8(odbc);
    const std::size_t semi = odbc.find(u';');
    EXPECT_EQ(odbc.substr(semi), UString(c.tail)) << UStringToUtf8(odbc);
  }
}

TEST(AdoConnectionString, OtherFormsAndErrors) {
  EXPECT_EQ(ADOConnectionStringToODBC(u"Driver={X};Database=y;"), u"Driver={X};Database=y;");
  EXPECT_THROW(ADOConnectionStringToODBC(u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a.mdb"), EADOError);
  EXPECT_THROW(ADOConnectionStringToODBC(u"Provider=SQLite3;Data Source=/nonexistent/x.db"), EADOError);
  EXPECT_THROW(ADOConnectionStringToODBC(u"File Name=/nonexistent/x.udl"), EADOError);

  UString v;
  EXPECT_TRUE(ADOConnectionStringValue(u"a=1; user id = 'o''k' ;b=2", u"User Id", v));
  EXPECT_EQ(v, u"o'k");
  EXPECT_FALSE(ADOConnectionStringValue(u"a=1", u"b", v));
}

TEST(AdoUdl, Utf16AndEightBitFilesGiveTheSameString) {
  const std::string body =
      "[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n"
      "Provider=SQLOLEDB.1;Initial Catalog=B\xC3\xBCro;Data Source=srv\r\n";
  const auto a = TempPath("a.udl"), b = TempPath("b.udl"), c = TempPath("c.udl");
  WriteBytes(a, Utf16LeWithBom(body));
  WriteBytes(b, body);
  WriteBytes(c, "Provider=SQLOLEDB.1;Initial Catalog=B\xFCro;Data Source=srv\r\n");  // Windows-1252
  const UString expected = u"Provider=SQLOLEDB.1;Initial Catalog=B\u00FCro;Data Source=srv";
  EXPECT_EQ(ADOReadUDLFile(U(a)), expected);
  EXPECT_EQ(ADOReadUDLFile(U(b)), expected);
  EXPECT_EQ(ADOReadUDLFile(U(c)), expected);
  EXPECT_EQ(ADOReadUDLFile(u"/nonexistent/x.udl"), u"");
  // File Name= follows the UDL file
  const UString odbc = ADOConnectionStringToODBC(u"File Name=" + U(a));
  EXPECT_NE(odbc.find(u";Server=srv;Database=B\u00FCro;"), UString::npos) << UStringToUtf8(odbc);
  std::filesystem::remove(a);
  std::filesystem::remove(b);
  std::filesystem::remove(c);
}

TEST_F(SqliteTest, ExecuteAndReadFieldsByName) {
  EXPECT_TRUE(con.IsSQLite());
  con.Execute(u"CREATE TABLE T (ID INTEGER PRIMARY KEY, Schl\u00FCssel VARCHAR(8), [#Adresse] INTEGER, "
              u"Wert TEXT, GebDatum DATE, Fl FLOAT);");
  EXPECT_EQ(con.Execute(u"INSERT INTO T (Schl\u00FCssel, [#Adresse], Wert, GebDatum, Fl) VALUES "
                        u"('Gr\u00FCn', 7, 'Stra\u00DFe ''a''', '1961-03-07', 2.5);"),
            1);
  con.Execute(u"INSERT INTO T (Schl\u00FCssel) VALUES (NULL);");
  std::string longText(5000, 'x');
  con.Execute(u"INSERT INTO T (Wert) VALUES ('" + Utf8ToUString(longText) + u"');");
  EXPECT_EQ(con.Execute(u"UPDATE T SET Fl=1 WHERE ID>100;"), 0);

  TADOQuery q(&con);
  q.SQL = u"SELECT * FROM T ORDER BY ID;";
  q.Open();
  ASSERT_EQ(q.RecordCount(), 3);
  EXPECT_EQ(q.FieldByName(u"schl\u00FCssel").AsString(), u"Gr\u00FCn");
  EXPECT_EQ(q.FieldByName(u"#Adresse").AsInteger(), 7);
  EXPECT_EQ(q.FieldByName(u"#Adresse").AsString(), u"7");
  EXPECT_EQ(q.FieldByName(u"Wert").AsString(), u"Stra\u00DFe 'a'");
  EXPECT_EQ(q.FieldByName(u"Wert").AsAnsiString(), "Stra\xDF" "e 'a'");
  EXPECT_EQ(q.FieldByName(u"GebDatum").AsString(), u"1961-03-07");
  EXPECT_EQ(q.FieldByName(u"GebDatum").AsDateTime(), EncodeDate(1961, 3, 7));
  EXPECT_DOUBLE_EQ(static_cast<double>(q.FieldByName(u"Fl").AsFloat()), 2.5);
  EXPECT_EQ(q.FindField(u"Nichtda"), nullptr);
  EXPECT_THROW(q.FieldByName(u"Nichtda"), EADOError);
  q.Next();
  EXPECT_TRUE(q.FieldByName(u"Schl\u00FCssel").IsNull());
  EXPECT_EQ(q.FieldByName(u"#Adresse").AsInteger(), 0);
  q.Next();
  EXPECT_EQ(q.FieldByName(u"Wert").AsString(), Utf8ToUString(longText));
  q.Next();
  EXPECT_TRUE(q.Eof());

  q.SQL = u"SELECT TOP 1 * FROM T;";
  q.Open();
  EXPECT_EQ(q.RecordCount(), 1);
  q.SQL = u"SELECT Max(ID) FROM T WHERE ID>100";
  q.Open();
  ASSERT_EQ(q.RecordCount(), 1);
  EXPECT_TRUE(q.Fields(0).IsNull());
}

// SQLite keeps text as UTF-8: what the program writes, the names of its schema and the file
// name it opens are UTF-8 bytes, under a UTF-8 locale as outside one (the driver manager would
// otherwise pick Latin-1 for the latter).
TEST(AdoSqliteText, StoredAsUtf8WhateverTheLocale) {
  const UString driver = ADOFindODBCDriver({u"SQLite3"}, {u"/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so"});
  if (driver.empty()) GTEST_SKIP() << "SQLite3 ODBC driver not installed";
  const std::string before = setlocale(LC_ALL, nullptr);
  for (const char* locale : {"C", "C.UTF-8"}) {
    if (setlocale(LC_ALL, locale) == nullptr) continue;
    const std::filesystem::path path = TempPath("gr\xC3\xBCn.sqlite");  // "grün"
    std::filesystem::remove(path);
    {
      TADOConnection create;
      create.SetConnectionString(u"Driver=" + driver + u";Database=" + U(path) + u";");
      create.SetConnected(true);
    }
    ASSERT_TRUE(std::filesystem::exists(path)) << locale;
    TADOConnection con;
    con.SetConnectionString(u"Provider=SQLite3;Data Source=" + U(path) + u";");
    con.SetConnected(true);
    con.Execute(u"CREATE TABLE Gr\u00FCn (Schl\u00FCssel VARCHAR(8));");
    // the second run of a form goes as a parameter
    for (int i = 0; i < 2; ++i) con.Execute(u"INSERT INTO Gr\u00FCn (Schl\u00FCssel) VALUES ('Stra\u00DFe \u20AC');");
    TADOQuery q(&con);
    q.SQL = u"SELECT hex(Schl\u00FCssel), Schl\u00FCssel FROM Gr\u00FCn;";
    q.Open();
    ASSERT_EQ(q.RecordCount(), 2) << locale;
    for (; !q.Eof(); q.Next()) {
      EXPECT_EQ(q.Fields(0).AsString(), u"53747261C39F6520E282AC") << locale;
      EXPECT_EQ(q.Fields(1).AsString(), u"Stra\u00DFe \u20AC") << locale;
      EXPECT_EQ(q.Fields(1).FieldName, u"Schl\u00FCssel") << locale;
    }
    q.SQL = u"SELECT COUNT(*) FROM sqlite_master WHERE hex(sql) LIKE '%5363686CC3BC7373656C%';";  // "Schlüssel"
    q.Open();
    EXPECT_EQ(q.Fields(0).AsInteger(), 1) << locale;
    try {
      con.Execute(u"INSERT INTO Fehlt\u00E4 VALUES (1);");
      ADD_FAILURE() << "no exception";
    } catch (const EADOError& e) {
      EXPECT_NE(e.Message().find(u"Fehlt\u00E4"), UString::npos) << UStringToUtf8(e.Message());
    }
    con.Close();
    std::filesystem::remove(path);
  }
  setlocale(LC_ALL, before.c_str());
}

// A database whose schema was written in Windows-1252 bytes keeps working: its names and
// texts are taken in that encoding.
TEST_F(SqliteTest, ASchemaInWindows1252TakesThatEncoding) {
  {
    SQLHSTMT h = nullptr;
    ASSERT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, con.ConnectionHandle(), &h)));
    char sql[] = "CREATE TABLE Gr\xFCn (Schl\xFCssel VARCHAR(8));";
    EXPECT_TRUE(SQL_SUCCEEDED(SQLExecDirect(h, reinterpret_cast<SQLCHAR*>(sql), SQL_NTS)));
    SQLFreeHandle(SQL_HANDLE_STMT, h);
  }
  EXPECT_FALSE(con.IsCp1252());
  con.Close();
  con.SetConnected(true);
  EXPECT_TRUE(con.IsCp1252());
  for (int i = 0; i < 2; ++i) con.Execute(u"INSERT INTO Gr\u00FCn (Schl\u00FCssel) VALUES ('M\u00FCller');");
  TADOQuery q(&con);
  q.SQL = u"SELECT hex(Schl\u00FCssel), Schl\u00FCssel FROM Gr\u00FCn WHERE Schl\u00FCssel='M\u00FCller';";
  q.Open();
  ASSERT_EQ(q.RecordCount(), 2);
  EXPECT_EQ(q.Fields(0).AsString(), u"4DFC6C6C6572");
  EXPECT_EQ(q.Fields(1).AsString(), u"M\u00FCller");
  EXPECT_EQ(q.Fields(1).FieldName, u"Schl\u00FCssel");
}

TEST_F(SqliteTest, ErrorsCarryTheDriverText) {
  TADOQuery q(&con);
  q.SQL = u"SELECT * FROM Fehlt;";
  try {
    q.Open();
    FAIL() << "no exception";
  } catch (const EADOError& e) {
    EXPECT_NE(e.Message().find(u"Fehlt"), UString::npos) << e.what();
  }
  EXPECT_FALSE(q.Active());
  EXPECT_THROW(con.Execute(u"INSERT INTO Fehlt VALUES (1);"), EADOError);
  // a statement that fails on a prepared form: SQLite's text, nothing changed, the form runs on
  con.Execute(u"CREATE TABLE T (ID INTEGER PRIMARY KEY, W VARCHAR(8) UNIQUE);");
  EXPECT_EQ(con.Execute(u"INSERT INTO T (W) VALUES ('a');"), 1);
  try {
    con.Execute(u"INSERT INTO T (W) VALUES ('a');");
    FAIL() << "no exception";
  } catch (const EADOError& e) {
    EXPECT_NE(e.Message().find(u"UNIQUE"), UString::npos) << e.what();
  }
  EXPECT_EQ(con.Execute(u"INSERT INTO T (W) VALUES ('b');"), 1);
  EXPECT_EQ(con.Execute(u"UPDATE T SET W=W||'2' WHERE W<>'x';"), 2);
  con.Close();
  EXPECT_THROW(con.Execute(u"SELECT 1;"), EADOError);
  EXPECT_THROW(q.Open(), EADOError);
}

TEST(AdoSqlServer, RefusedServerReportsTheDriverText) {
  if (ADOFindODBCDriver({u"FreeTDS"}, {u"/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so"}).empty())
    GTEST_SKIP() << "FreeTDS ODBC driver not installed";
  TADOConnection con;
  con.SetConnectionString(u"Provider=SQLOLEDB.1;Persist Security Info=False;User Id=sa;Password=x;"
                          u"Initial Catalog=GEOBUERO;Data Source=127.0.0.1,1;");
  try {
    con.SetConnected(true);
    FAIL() << "connected to a closed port";
  } catch (const EADOError& e) {
    EXPECT_FALSE(e.Message().empty());
    EXPECT_EQ(e.Message().find(u"Data source name not found"), UString::npos) << e.what();
  }
  EXPECT_FALSE(con.GetConnected());
}

TEST(AdoParameterize, LiteralsBecomeParametersWhereTheyKeepTheirMeaning) {
  struct Case {
    const char16_t* sql;
    bool ok;
    const char16_t* form;
    const char16_t* params;  // "t:text" or "i:number", joined by "|"
  };
  for (const Case& c : std::initializer_list<Case>{
           {u"INSERT INTO T (A,[#B],C2) VALUES (12,'O''Neill', NULL);", true,
            u"INSERT INTO T (A,[#B],C2) VALUES (?,?, NULL);", u"i:12|t:O'Neill"},
           {u"DELETE FROM T WHERE ([A]=-7) AND B='' ;", true, u"DELETE FROM T WHERE ([A]=-?) AND B=? ;", u"i:7|t:"},
           {u"UPDATE T SET \"x\"='a' WHERE ID=007;", true, u"UPDATE T SET \"x\"=? WHERE ID=?;", u"t:a|i:7"},
           // the result columns name the columns; ORDER BY 1 names one
           {u"SELECT 1, 'a' FROM T WHERE A=2 ORDER BY 1 LIMIT 5;", true,
            u"SELECT 1, 'a' FROM T WHERE A=? ORDER BY 1 LIMIT 5;", u"i:2"},
           {u"SELECT (SELECT 1 FROM U) FROM T WHERE A=3;", true, u"SELECT (SELECT 1 FROM U) FROM T WHERE A=?;", u"i:3"},
           {u"SELECT last_insert_rowid();", true, u"SELECT last_insert_rowid();", u""},
           // an ODBC escape: the literal stays
           {u"INSERT INTO T VALUES ('Stra\u00DFe','{d 1}','x');", true, u"INSERT INTO T VALUES (?,'{d 1}',?);",
            u"t:Stra\u00DFe|t:x"},
           {u"UPDATE T SET X=-1.50, Y=32350056.280000001 WHERE ID=3;", true,
            u"UPDATE T SET X=-?, Y=? WHERE ID=?;", u"r:1.5|r:32350056.28|i:3"},
           {u"INSERT INTO T VALUES (1e5);", false, u"", u""},
           {u"INSERT INTO T VALUES (1.5e5);", false, u"", u""},
           {u"INSERT INTO T VALUES (1.2.3);", false, u"", u""},
           {u"INSERT INTO T VALUES (123456789.012345678);", false, u"", u""},
           {u"INSERT INTO T VALUES (0x10);", false, u"", u""},
           {u"INSERT INTO T VALUES (1234567890123456789);", false, u"", u""},
           {u"INSERT INTO T VALUES (X'00');", false, u"", u""},
           {u"INSERT INTO T VALUES (?);", false, u"", u""},
           {u"INSERT INTO T VALUES (1); -- x", false, u"", u""},
           {u"INSERT INTO T VALUES (1); DELETE FROM T;", false, u"", u""},
           {u"INSERT INTO T VALUES ('open);", false, u"", u""},
           {u"PRAGMA cache_size=5;", false, u"", u""},
           {u"CREATE TABLE T (A VARCHAR(8));", false, u"", u""},
       }) {
    UString form;
    std::vector<TADOParameter> params;
    ASSERT_EQ(ADOParameterize(c.sql, form, params), c.ok) << UStringToUtf8(c.sql);
    if (!c.ok) continue;
    UString p;
    for (const TADOParameter& v : params)
      p += (p.empty() ? u"" : u"|") +
           (v.oText ? u"t:" + v.sText : v.oReal ? u"r:" + Kuerzeste(v.dValue) : u"i:" + IntToStr(v.iValue));
    EXPECT_EQ(form, c.form) << UStringToUtf8(c.sql);
    EXPECT_EQ(p, c.params) << UStringToUtf8(c.sql);
  }
}

TEST_F(SqliteTest, RepeatedStatementsStoreAndReadWhatTheirTextSays) {
  ASSERT_TRUE(con.IsSQLiteDirekt());
  con.Execute(u"CREATE TABLE T (ID INTEGER PRIMARY KEY, A INTEGER, W VARCHAR(64), F FLOAT);");
  // the same forms again and again (prepared from the second run on), texts growing and shrinking
  const UString werte[] = {u"", u"kurz", Utf8ToUString(std::string(300, 'y')), u"it's", u"Stra\u00DFe", u"z"};
  for (int runde = 0; runde < 3; ++runde)
    for (const UString& w : werte) {
      const UString literal = u"'" + StringReplace(w, u"'", u"''", rfReplaceAll) + u"'";
      EXPECT_EQ(con.Execute(u"INSERT INTO T (A, W, F) VALUES (" + IntToStr(runde) + u", " + literal + u", 2);"), 1);
    }
  EXPECT_EQ(con.Execute(u"DELETE FROM T WHERE A=2 AND W='kurz';"), 1);
  EXPECT_EQ(con.Execute(u"DELETE FROM T WHERE A=2 AND W='kurz';"), 0);
  TADOQuery q(&con);
  for (int runde = 0; runde < 3; ++runde) {
    q.SQL = u"SELECT W, typeof(W), typeof(A), typeof(F), length(W) FROM T WHERE A=" + IntToStr(runde) + u" ORDER BY ID;";
    q.Open();
    ASSERT_EQ(q.RecordCount(), runde == 2 ? 5 : 6);
    for (const UString& w : werte) {
      if (runde == 2 && w == u"kurz") continue;
      EXPECT_EQ(q.Fields(0).AsString(), w);
      EXPECT_EQ(q.Fields(1).AsString(), u"text");  // '' stays an empty text, not NULL
      EXPECT_EQ(q.Fields(2).AsString(), u"integer");
      EXPECT_EQ(q.Fields(3).AsString(), u"real");
      EXPECT_EQ(q.Fields(4).AsInteger(), static_cast<int>(w.size()));
      q.Next();
    }
  }
}

TEST_F(SqliteTest, NumbersWithAPointStoreWhatTheirTextStores) {
  con.Execute(u"CREATE TABLE T (ID INTEGER PRIMARY KEY, F FLOAT, W VARCHAR(40), V);");
  // coordinates as the program writes them (17 digits), and others of every length
  std::uint64_t x = 88172645463325252u;
  std::vector<UString> literale = {u"32350056.280000001", u"5500066.9000000004", u"0.10", u"100.000", u"0.0"};
  for (int k = 0; k < 600; ++k) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    const int ziffern = 1 + static_cast<int>(x % 17);
    UString d = IntToStr(static_cast<std::int64_t>((x >> 8) % 100000000000000000u));
    d = d.substr(0, static_cast<std::size_t>(ziffern));
    const std::size_t punkt = 1 + (x >> 3) % d.size();
    literale.push_back(punkt >= d.size() ? d + u".5" : d.substr(0, punkt) + u"." + d.substr(punkt));
  }
  for (std::size_t i = 0; i < literale.size(); ++i)
    con.Execute(u"INSERT INTO T (ID, F, W, V) VALUES (" + IntToStr(static_cast<int>(i)) + u", " + literale[i] + u", " +
                literale[i] + u", -" + literale[i] + u");");
  TADOQuery q(&con);
  for (std::size_t i = 0; i < literale.size(); ++i) {
    const UString& l = literale[i];
    // the result columns keep their text: SQLite reads these digits itself
    q.SQL = u"SELECT F = " + l + u", W = CAST(" + l + u" AS TEXT), V = -" + l + u", typeof(F), typeof(V) FROM T WHERE ID=" +
            IntToStr(static_cast<int>(i)) + u";";
    q.Open();
    ASSERT_EQ(q.RecordCount(), 1) << UStringToUtf8(l);
    EXPECT_EQ(q.Fields(0).AsInteger(), 1) << UStringToUtf8(l);
    EXPECT_EQ(q.Fields(1).AsInteger(), 1) << UStringToUtf8(l);
    EXPECT_EQ(q.Fields(2).AsInteger(), 1) << UStringToUtf8(l);
    EXPECT_EQ(q.Fields(3).AsString(), u"real");
    EXPECT_EQ(q.Fields(4).AsString(), u"real");
  }
}

TEST_F(SqliteTest, OneFormTakesATextANumberOrADecimalAtOnePlace) {
  con.Execute(u"CREATE TABLE T (ID INTEGER PRIMARY KEY, V);");
  const UString werte[] = {u"'12'", u"12", u"1.5", u"'x'", u"7", u"'y'", u"2.25", u"3"};
  for (int runde = 0; runde < 2; ++runde)
    for (int i = 0; i < 8; ++i) con.Execute(u"INSERT INTO T (V) VALUES (" + werte[i] + u");");
  TADOQuery q(&con);
  q.SQL = u"SELECT group_concat(typeof(V) || ':' || V, ' ') FROM T WHERE ID > 8;";
  q.Open();
  EXPECT_EQ(q.Fields(0).AsString(), u"text:12 integer:12 real:1.5 text:x integer:7 text:y real:2.25 integer:3");
}

TEST_F(SqliteTest, APreparedStatementEndsItsTransaction) {
  con.Execute(u"CREATE TABLE T (ID INTEGER PRIMARY KEY, A INTEGER);");
  TADOConnection other;
  other.SetConnectionString(u"Provider=SQLite3;Data Source=" + U(path) + u";");
  other.SetConnected(true);
  TADOQuery q(&con);
  for (int i = 1; i <= 3; ++i) {
    con.Execute(u"INSERT INTO T (A) VALUES (" + IntToStr(i) + u");");
    q.SQL = u"SELECT COUNT(*) FROM T WHERE A>0;";
    q.Open();
    EXPECT_EQ(q.Fields(0).AsInteger(), i);
    // the other connection sees each row at once and may write after every read
    TADOQuery r(&other);
    r.SQL = u"SELECT COUNT(*) FROM T;";
    r.Open();
    EXPECT_EQ(r.Fields(0).AsInteger(), 2 * i - 1);
    other.Execute(u"INSERT INTO T (A) VALUES (0);");
  }
}

// A transaction's statements, whether they run on SQLite's connection itself or through the
// driver, take effect together at the commit and not at all at a rollback, a close or a failed
// statement; it holds the write lock from its start, so a second writer waits for it.
TEST_F(SqliteTest, ATransactionTakesEffectWholeOrNotAtAll) {
  con.Execute(u"CREATE TABLE T (ID INTEGER PRIMARY KEY, A INTEGER);");
  TADOConnection other;
  AndereOeffnen(other);
  auto anzahl = [](TADOConnection& c) {
    TADOQuery q(&c);
    q.SQL = u"SELECT COUNT(*) FROM T;";
    q.Open();
    return q.Fields(0).AsInteger();
  };
  auto einfuegen = [this](int a) {
    con.Execute(u"INSERT INTO T (A) VALUES (" + IntToStr(a) + u");");  // on SQLite's connection
    TADOQuery q(&con);
    q.SQL = u"INSERT INTO T (A) SELECT MAX(A) + 1 FROM T;";  // through the driver
    q.ExecSQL();
  };

  con.BeginTrans();
  EXPECT_TRUE(con.InTransaction());
  einfuegen(1);
  EXPECT_EQ(anzahl(con), 2);
  EXPECT_EQ(anzahl(other), 0);
  EXPECT_THROW(other.BeginTrans(), EADOError);  // the write lock is held
  EXPECT_FALSE(other.InTransaction());
  con.RollbackTrans();
  EXPECT_FALSE(con.InTransaction());
  EXPECT_EQ(anzahl(con), 0);

  con.BeginTrans();
  einfuegen(1);
  con.CommitTrans();
  EXPECT_EQ(anzahl(other), 2);

  // every statement refused from the fourth on, as if the program was cut off there: the
  // transaction stays open until its rollback
  int n = 0;
  con.OnWillExecute = [&n](const UString&) {
    if (++n >= 4) throw EADOError(u"abgebrochen");
  };
  con.BeginTrans();
  einfuegen(10);
  EXPECT_THROW(con.Execute(u"INSERT INTO T (A) VALUES (12);"), EADOError);
  EXPECT_THROW(con.CommitTrans(), EADOError);
  EXPECT_THROW(con.RollbackTrans(), EADOError);
  EXPECT_TRUE(con.InTransaction());
  EXPECT_EQ(anzahl(other), 2);
  con.OnWillExecute = nullptr;
  con.RollbackTrans();
  EXPECT_EQ(anzahl(con), 2);

  // closed in the middle of a transaction, as when the process ends
  con.BeginTrans();
  einfuegen(20);
  con.Close();
  EXPECT_EQ(anzahl(other), 2);
  con.SetConnected(true);
  EXPECT_FALSE(con.InTransaction());
  EXPECT_NO_THROW(other.BeginTrans());
  other.RollbackTrans();
  other.Close();

  // a transaction of many pages goes into the write-ahead log whole, and so does an index made
  // over rows already there (their writes gathered, but never beyond what one write call takes)
  con.Execute(u"PRAGMA journal_mode=WAL;");
  con.BeginTrans();
  for (int i = 0; i < 400; ++i)
    con.Execute(u"INSERT INTO T (A) SELECT " + IntToStr(i) + u" FROM (SELECT 1 UNION SELECT 2 UNION SELECT 3);");
  con.Execute(u"CREATE TABLE W (ID INTEGER PRIMARY KEY, S TEXT);");
  con.Execute(u"INSERT INTO W (S) SELECT printf('%.1000c', 'x') || A FROM T;");
  EXPECT_NO_THROW(con.CommitTrans());
  EXPECT_NO_THROW(con.Execute(u"CREATE INDEX W_S ON W (S);"));
  TADOQuery q(&con);
  q.SQL = u"SELECT COUNT(*) FROM W;";
  q.Open();
  EXPECT_EQ(q.Fields(0).AsInteger(), 1202);
  q.SQL = u"PRAGMA integrity_check;";
  q.Open();
  EXPECT_EQ(q.Fields(0).AsString(), u"ok");
}

// A database that ends the transaction itself on a failure (here a trigger's RAISE(ROLLBACK))
// leaves no statement to commit on its own: every one until the rollback is refused unrun, and
// so is the commit. Each failure tells what it met.
TEST_F(SqliteTest, ATransactionTheDatabaseEndedRunsNothingAfterIt) {
  con.Execute(u"CREATE TABLE T (ID INTEGER PRIMARY KEY, A INTEGER);");
  con.Execute(u"CREATE TRIGGER nein BEFORE INSERT ON T WHEN NEW.A = 2 BEGIN SELECT RAISE(ROLLBACK, 'nein'); END;");
  TADOConnection other;
  AndereOeffnen(other);
  auto anzahl = [&other] {
    TADOQuery q(&other);
    q.SQL = u"SELECT COUNT(*) FROM T;";
    q.Open();
    return q.Fields(0).AsInteger();
  };
  int laeufe = 0;
  con.OnWillExecute = [&laeufe](const UString&) { ++laeufe; };
  con.BeginTrans();
  con.Execute(u"INSERT INTO T (A) VALUES (1);");
  EXPECT_THROW(con.Execute(u"INSERT INTO T (A) VALUES (2);"), EADOError);
  EXPECT_TRUE(con.TransaktionVerloren());
  EXPECT_EQ(con.LetzterFehler(), afAbgelehnt);
  const int bisher = laeufe;
  const unsigned fehler = con.Fehlerzahl();
  EXPECT_THROW(con.Execute(u"INSERT INTO T (A) VALUES (3);"), EADOError);
  TADOQuery q(&con);
  q.SQL = u"SELECT COUNT(*) FROM T;";
  EXPECT_THROW(q.Open(), EADOError);
  EXPECT_THROW(con.Savepoint(u"s"), EADOError);
  EXPECT_THROW(con.CommitTrans(), EADOError);
  EXPECT_EQ(laeufe, bisher);  // nothing ran
  EXPECT_EQ(con.Fehlerzahl(), fehler + 4);
  EXPECT_EQ(anzahl(), 0);
  con.RollbackTrans();
  EXPECT_FALSE(con.TransaktionVerloren());
  con.Execute(u"INSERT INTO T (A) VALUES (3);");
  EXPECT_EQ(anzahl(), 1);

  // what a failure met: a lock held past the wait, a database that takes no writes
  con.BeginTrans();
  EXPECT_THROW(other.BeginTrans(), EADOError);
  EXPECT_EQ(other.LetzterFehler(), afGesperrt);
  EXPECT_FALSE(IstDatenbankDefekt(other.LetzterFehler()));
  con.RollbackTrans();
  other.Execute(u"PRAGMA query_only=ON;");
  EXPECT_THROW(other.Execute(u"INSERT INTO T (A) VALUES (4);"), EADOError);
  EXPECT_EQ(other.LetzterFehler(), afNurLesen);
  EXPECT_TRUE(IstDatenbankDefekt(other.LetzterFehler()));
}

// What a failure met comes from SQLite's result code, on SQLite's own connection and through
// the driver alike: a damaged schema (SQLITE_CORRUPT, with a text of its own) is a damaged
// database, a trigger's refusal a refusal of one kind whichever way its statement ran.
TEST_F(SqliteTest, FailuresAreSortedBySQLitesCodes) {
  ASSERT_TRUE(con.IsSQLiteDirekt());
  con.Execute(u"CREATE TABLE T (ID INTEGER PRIMARY KEY, A INTEGER);");
  con.Execute(u"CREATE TRIGGER nein BEFORE INSERT ON T WHEN NEW.A > 1 BEGIN SELECT RAISE(ABORT, 'Flurstueck gesperrt'); END;");
  con.Execute(u"CREATE TRIGGER auch BEFORE INSERT ON T WHEN NEW.A < 0 BEGIN SELECT RAISE(ABORT, 'Auftrag archiviert'); END;");
  auto fehler = [](auto&& lauf) {
    try {
      lauf();
    } catch (const EADOError& e) {
      return e.Message();
    }
    ADD_FAILURE() << "no exception";
    return UString();
  };
  // the kind of the latest failure with the text
  auto art = [&](auto&& lauf) { return con.FehlerArt(fehler(lauf)); };
  TADOQuery q(&con);
  const UString direkt = art([&] { con.Execute(u"INSERT INTO T (A) VALUES (2);"); });
  EXPECT_EQ(con.LetzterFehlerCode(), SQLITE_CONSTRAINT_TRIGGER);
  EXPECT_EQ(con.LetzterFehler(), afAbgelehnt);
  EXPECT_FALSE(direkt.empty());
  q.SQL = u"INSERT INTO T (A) VALUES (3);";  // through the driver
  const UString treiber = fehler([&] { q.Open(); });
  EXPECT_EQ(con.LetzterFehlerCode(), SQLITE_CONSTRAINT);
  EXPECT_NE(treiber.find(u"(19)"), UString::npos) << UStringToUtf8(treiber);
  EXPECT_EQ(con.FehlerArt(treiber), direkt);
  // other columns of the table: the same kind; another trigger, another table: other kinds
  EXPECT_EQ(art([&] { con.Execute(u"INSERT INTO T (ID, A) VALUES (7, 2);"); }), direkt);
  EXPECT_NE(art([&] { con.Execute(u"INSERT INTO T (A) VALUES (-1);"); }), direkt);
  con.Execute(u"CREATE TABLE U (A INTEGER);");
  con.Execute(u"CREATE TRIGGER u BEFORE INSERT ON U BEGIN SELECT RAISE(ABORT, 'Flurstueck gesperrt'); END;");
  EXPECT_NE(art([&] { con.Execute(u"INSERT INTO U (A) VALUES (2);"); }), direkt);
  EXPECT_EQ(con.FehlerArt(u"was nie kam"), u"");

  // a damaged schema
  con.Execute(u"PRAGMA writable_schema=ON;");
  con.Execute(u"UPDATE sqlite_master SET sql='CREATE TABLE T (ID INTEGER PRIMARY KEY, A' WHERE name='T';");
  con.Close();
  con.SetConnected(true);
  const UString schema = fehler([&] { con.Execute(u"INSERT INTO T (A) VALUES (1);"); });
  EXPECT_NE(schema.find(u"malformed database schema"), UString::npos) << UStringToUtf8(schema);
  EXPECT_EQ(con.LetzterFehlerCode() & 0xFF, SQLITE_CORRUPT);
  EXPECT_EQ(con.LetzterFehler(), afBeschaedigt);
  EXPECT_EQ(con.LetzterDefekt(), afBeschaedigt);
  q.SQL = u"SELECT * FROM T;";
  fehler([&] { q.Open(); });
  EXPECT_EQ(con.LetzterFehler(), afBeschaedigt);
  con.Close();

  // a file that is no database
  WriteBytes(path, std::string(4096, 'x'));
  con.SetConnected(true);
  fehler([&] { con.Execute(u"INSERT INTO T (A) VALUES (1);"); });
  EXPECT_EQ(con.LetzterFehlerCode(), SQLITE_NOTADB);
  EXPECT_EQ(con.LetzterFehler(), afBeschaedigt);
}

namespace {

// The bytes of the file at p and of its -wal, -shm and -journal ("-" for none).
std::vector<std::string> MitBeidateien(const std::filesystem::path &p) {
  std::vector<std::string> v;
  for (const char *endung : {"", "-wal", "-shm", "-journal"}) {
    std::ifstream in(p.string() + endung, std::ios::binary);
    v.push_back(in ? std::string(std::istreambuf_iterator<char>(in), {})
                   : std::string("-"));
  }
  return v;
}

bool MitB(const TSQLiteDatei &d) {
  return std::find(d.Tabellen.begin(), d.Tabellen.end(), u"B") !=
         d.Tabellen.end();
}

} // namespace

// The look at a database reads it as SQLite would open it, with the commits of
// its log and with a hot journal rolled back, and leaves each of its files byte
// for byte, none made beside it; whether the log holds commits not yet in the
// file is told by their pages. Where the main file alone is whole, it is the
// answer.
TEST(SqliteDateiAnsehen, ReadsTheLogAndAHotJournalWithoutChangingAFile) {
  // tables enough for the schema to fill pages beyond the first, which a
  // transaction holds
  std::string viele;
  for (int i = 0; i < 40; ++i)
    viele += "CREATE TABLE Lang" + std::to_string(i) + " (" +
             std::string(200, 'X') + " INTEGER);";
  struct TFall {
    const char *name;
    std::string vorher;   // run and closed
    const char *getoetet; // run by a process killed then, its changed pages
                          // written into the file
    bool oB; // table B is seen, with a test that takes the file as whole as
             // well: whole alone and with its log, it is what SQLite reads
    bool oLogMitCommits;
  };
  const TFall faelle[] = {
      {"log", "PRAGMA journal_mode=WAL; CREATE TABLE A (X);",
       "CREATE TABLE B (X); INSERT INTO B VALUES (1);", true, true},
      {"log taken in", "PRAGMA journal_mode=WAL; CREATE TABLE A (X);",
       "CREATE TABLE B (X); INSERT INTO B VALUES (1); PRAGMA "
       "wal_checkpoint(FULL);",
       true, false},
      {"hot journal", "CREATE TABLE A (X);" + viele + "CREATE TABLE B (X);",
       "BEGIN; DROP TABLE B;", true, false},
  };
  const std::filesystem::path ordner = TempPath("ansehen");
  for (const TFall &f : faelle) {
    SCOPED_TRACE(f.name);
    std::filesystem::remove_all(ordner);
    std::filesystem::create_directories(ordner);
    const std::filesystem::path datei = ordner / "db.sqlite";
    ASSERT_TRUE(sqlitefixtures::GetoeteterSchreiber(datei, f.vorher, f.getoetet));
    const std::vector<std::string> vorher = MitBeidateien(datei);
    ASSERT_NE(vorher[1] == "-" ? vorher[3] : vorher[1], "-");
    const auto dateien =
        std::distance(std::filesystem::directory_iterator(ordner), {});
    const TSQLiteDatei d = SQLiteDateiAnsehen(U(datei));
    EXPECT_EQ(d.Art, sdaDatenbank) << UStringToUtf8(d.Fehler);
    EXPECT_EQ(MitB(d), f.oB);
    EXPECT_EQ(d.oLogMitCommits, f.oLogMitCommits);
    const TSQLiteDatei allein = SQLiteDateiAnsehen(
        U(datei), [](const TSQLiteDatei &a) { return !a.Tabellen.empty(); });
    EXPECT_EQ(allein.Art, sdaDatenbank) << UStringToUtf8(allein.Fehler);
    EXPECT_EQ(MitB(allein), f.oB);
    EXPECT_EQ(MitBeidateien(datei), vorher);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(ordner), {}),
              dateien);
  }
  std::filesystem::remove_all(ordner);
}
