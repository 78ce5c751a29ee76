// Reads arbitrary text as a style sheet (linked, or the content of <style> up to its "<")
// and as a style attribute. The parser must finish without running on past the end of the
// source: once it has been handed the end, it may ask again only a few times.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "html/model/colorreduce.h"
#include "html/model/styleparser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool colors = (ScreenColorsInit(32), true);
  (void)colors;
  if (size == 0) return 0;
  const bool linked = (data[0] & 1) != 0;
  const UString text = Utf8ToUString(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));

  THtmlStyleList styles(nullptr);
  std::size_t pos = 1;
  std::size_t pastEnd = 0;
  char16_t ch = text.empty() ? 0 : text[0];
  ParseStyleSheet(
      styles, ch,
      [&]() -> char16_t {
        if (pos < text.size()) return text[pos++];
        if (++pastEnd > 64) std::abort();  // a loop that does not notice the end
        return 0;
      },
      linked, u"http://example.org/css/");
  // Without "<" in the text an embedded sheet, too, runs to the end.
  if (!linked && text.find(u'<') == UString::npos && ch != 0) std::abort();
  for (int i = 0; i < styles.Count(); ++i) (void)styles.FindRule(styles[i]);

  TProperties prop;
  ParseStyleAttribute(text, prop);
  (void)SortSelectorParts(text);
  return 0;
}
