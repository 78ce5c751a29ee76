// Reads arbitrary bytes as a page, token by token, with an include handler that answers
// one command with markup. The first byte chooses the code page and whether script mode is on.
// The tokens must run to the end of the input: the end symbol comes only once every character
// was read (a 0 character ends the page early by design, so such inputs are only read).
#include <cstddef>
#include <cstdint>

#include "html/viewer/htmltokenizer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size == 0) return 0;
  const std::uint8_t Mode = Data[0];
  UString Text;
  for (std::size_t i = 1; i < Size; ++i) Text += static_cast<char16_t>(Data[i]);

  DocumentText = Text;
  DocumentPos = 0;
  DocumentEnd = static_cast<int>(Text.size());
  IncludeText.clear();
  IncludePos = -1;
  IncludeEnd = 0;
  SourceKind = SavedSourceKind = skDocument;
  LineEndState = 0;
  InComment = false;
  InScript = (Mode & 1) != 0;
  CurrentSymbol = OtherSy;
  ViewerObject = nullptr;
  IncludeHandler = nullptr;
  if (Mode & 2)
    IncludeHandler = [](TObject*, const UString& Command, TStringList* Params, UString& Result) {
      delete Params;
      if (Command == u"a") Result = u"<b title='x\ny'>i&amp;\r\n</b>";
    };
  ParserPropStack->Clear();
  auto* Prop = new TProperties(ParserPropStack.get());
  Prop->CodePage = (Mode & 4) ? 65001 : 1252;
  ParserPropStack->Add(Prop);
  ParserPropStack->MasterList = nullptr;
  ParserPropStack->SIndex = -1;
  try {
    NextChar();
    // Every token consumes input, so the loop ends; the bound only guards against a fault.
    for (std::size_t n = 0; CurrentSymbol != EofSy && n < 8 * Size + 16; ++n) NextSymbol();
    if (CurrentSymbol != EofSy) __builtin_trap();
    if (Text.find(u'\0') == UString::npos && DocumentPos < DocumentEnd) __builtin_trap();
  } catch (const EParseError&) {
  }
  return 0;
}
