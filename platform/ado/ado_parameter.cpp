#include "platform/ado/ado.h"

#include "platform/ado/ado_intern.h"

using namespace ado_intern;

// ---- Statements with parameters ----------------------------------------------------------

namespace {

bool IsWordStart(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c >= 0x80; }
bool IsWordChar(char16_t c) { return IsWordStart(c) || (c >= u'0' && c <= u'9') || c == u'$'; }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// The value SQLite reads from the digits s with iNachkomma of them after the point (at most 17
// digits, so s is exact): trailing zeros dropped, then s divided by the power of ten in long
// double and rounded to double. A correctly rounded reading differs from it now and then in the
// last bit, and a parameter must store what the text stored.
double SQLiteDezimalwert(std::uint64_t s, int iNachkomma) {
  while (iNachkomma > 0 && s != 0 && s % 10 == 0) {
    s /= 10;
    --iNachkomma;
  }
  if (s == 0) return 0.0;
  long double skala = 1.0L;
  for (int k = 0; k < iNachkomma; ++k) skala *= 10.0L;
  return static_cast<double>(static_cast<long double>(s) / skala);
}

// A string literal that may travel as a parameter: no NUL and no ODBC escape the driver would
// look at in the text. The statement and the parameter both reach SQLite as UTF-8.
bool TextAsParameter(const UString& s) {
  for (char16_t c : s)
    if (c == 0 || c == u'{') return false;
  return true;
}

}  // namespace

bool ADOParameterize(const UString& sSQL, UString& sForm, std::vector<TADOParameter>& aParams) {
  sForm.clear();
  aParams.clear();
  const UString& q = sSQL;
  const std::size_t n = q.size();
  enum { kOffen, kSelect, kAendern } art = kOffen;
  bool frei = false;  // literals here may become parameters
  bool ende = false;  // ORDER BY, GROUP BY or LIMIT seen: everything after stays
  int tiefe = 0;
  std::size_t i = 0;
  while (i < n) {
    const char16_t c = q[i];
    if (c <= u' ') {
      sForm += c;
      ++i;
    } else if (IsWordStart(c)) {
      std::size_t j = i;
      while (j < n && IsWordChar(q[j])) ++j;
      const UString wort = AsciiUpper(q.substr(i, j - i));
      if (art == kOffen) {
        if (wort == u"SELECT") art = kSelect;
        else if (wort == u"INSERT" || wort == u"UPDATE" || wort == u"DELETE") art = kAendern, frei = true;
        else return false;
      } else if (wort == u"ORDER" || wort == u"GROUP" || wort == u"LIMIT") {
        ende = true;
        frei = false;
      } else if (art == kSelect && wort == u"FROM" && tiefe == 0 && !ende) {
        frei = true;
      }
      if (j < n && q[j] == u'\'') return false;  // X'..' or N'..'
      sForm.append(q, i, j - i);
      i = j;
    } else if (c == u'\'') {
      UString wert;
      std::size_t k = i + 1;
      for (;; ++k) {
        if (k >= n) return false;
        if (q[k] == u'\'') {
          if (k + 1 < n && q[k + 1] == u'\'') {
            wert += u'\'';
            ++k;
            continue;
          }
          break;
        }
        wert += q[k];
      }
      if (frei && TextAsParameter(wert)) {
        sForm += u'?';
        aParams.push_back({true, std::move(wert), 0});
      } else {
        sForm.append(q, i, k + 1 - i);
      }
      i = k + 1;
    } else if (c == u'"' || c == u'`' || c == u'[') {
      const char16_t zu = c == u'[' ? u']' : c;
      std::size_t k = i + 1;
      for (;; ++k) {
        if (k >= n) return false;
        if (q[k] != zu) continue;
        if (zu != u']' && k + 1 < n && q[k + 1] == zu) {
          ++k;
          continue;
        }
        break;
      }
      sForm.append(q, i, k + 1 - i);
      i = k + 1;
    } else if (IsDigit(c) || (c == u'.' && i + 1 < n && IsDigit(q[i + 1]))) {
      std::size_t j = i;
      while (j < n && IsDigit(q[j])) ++j;
      std::size_t nachkomma = 0;
      if (j > i && j + 1 < n && q[j] == u'.' && IsDigit(q[j + 1])) {
        const std::size_t punkt = j++;
        while (j < n && IsDigit(q[j])) ++j;
        nachkomma = j - punkt - 1;
      }
      // another point, an exponent, hex digits or a word glued to the digits
      if (j == i || (j < n && (q[j] == u'.' || IsWordChar(q[j])))) return false;
      const std::size_t ziffern = j - i - (nachkomma > 0 ? 1 : 0);
      if (ziffern > (nachkomma > 0 ? 17u : 18u)) return false;
      if (frei) {
        std::int64_t v = 0;
        for (std::size_t k = i; k < j; ++k)
          if (IsDigit(q[k])) v = v * 10 + (q[k] - u'0');
        sForm += u'?';
        if (nachkomma == 0) {
          aParams.push_back({false, UString(), v});
        } else {
          TADOParameter p{false, UString(), 0};
          p.oReal = true;
          p.dValue = SQLiteDezimalwert(static_cast<std::uint64_t>(v), static_cast<int>(nachkomma));
          aParams.push_back(std::move(p));
        }
      } else {
        sForm.append(q, i, j - i);
      }
      i = j;
    } else if ((c == u'-' && i + 1 < n && q[i + 1] == u'-') || (c == u'/' && i + 1 < n && q[i + 1] == u'*') ||
               c == u'?' || c == u':' || c == u'@' || c == u'$') {
      return false;
    } else {
      if (c == u'(') ++tiefe;
      if (c == u')') --tiefe;
      if (c == u';') {
        for (std::size_t k = i + 1; k < n; ++k)
          if (q[k] > u' ') return false;
      }
      sForm += c;
      ++i;
    }
  }
  return art != kOffen;
}
