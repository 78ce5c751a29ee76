// Forms and their fields: <form> blocks, <input>, <select> with its <option> list and
// <textarea> with its raw text.
#include "html/model/formcontrols.h"
#include "html/viewer/htmlparser.h"
#include "platform/rtl.h"

namespace {

// The tokens that end an option list that was never closed.
const TSymbSet OptionListEnding = {PSy,        EofSy,         TableEndSy, TDSy,    TDEndSy,     TRSy,  TREndSy,   THSy,
                                   THEndSy,    CaptionSy,     CaptionEndSy, InputSy, SelectEndSy, ColSy, ColGroupSy};

UString TagOfField(Symb Sy) {
  switch (Sy) {
    case InputSy:
      return u"input";
    case SelectSy:
      return u"select";
    default:
      return u"textarea";
  }
}

// Characters below 33 are cut from both ends of an option's text.
UString TrimOptionText(const UString& S) {
  std::size_t b = 0, e = S.size();
  while (b < e && S[b] < 33) ++b;
  while (e > b && S[e - 1] < 33) --e;
  return S.substr(b, e - b);
}

// ---- <select> ----

void HandleSelect(TListBoxFormControlObj& Control) {
  const bool savedNoBreak = NoBreak;
  NoBreak = false;
  const int codePage = TopStyle().CodePage;
  UString text;
  bool optionOpen = false, selected = false;
  std::unique_ptr<TStringList> attributes;
  auto addOpenOption = [&] {
    if (optionOpen) Control.AddStr(TrimOptionText(text), selected, std::move(attributes), codePage);
    text.clear();
  };
  NextSymbol();
  while (!OptionListEnding.Has(CurrentSymbol)) {
    switch (CurrentSymbol) {
      case TextSy:
        if (optionOpen) text += TextToken->S();
        break;
      case OptionSy:
      case OptionEndSy: {
        addOpenOption();
        optionOpen = CurrentSymbol == OptionSy;
        if (optionOpen) {
          TAttribute* a = nullptr;
          selected = TagAttributes->Find(SelectedSy, a);
          attributes = TagAttributes->CreateStringList();
        }
        break;
      }
      default:
        break;
    }
    NextSymbol();
  }
  addOpenOption();
  Control.ResetToValue();
  NoBreak = savedNoBreak;
}

// ---- <textarea> ----

// The text of a tag read as text: "<" and what follows up to a blank or ">".
UString ReadTagText() {
  UString s(1, u'<');
  NextChar();
  while (CurrentChar != 0 && CurrentChar != u' ' && CurrentChar != u'\t' && CurrentChar != u'\r' &&
         CurrentChar != u'>') {
    s += CurrentChar;
    NextChar();
  }
  return s;
}

// Reads the raw text from the first character after the tag up to and past "</textarea>";
// every line goes to the control with CR LF after it.
void HandleTextArea(TTextAreaFormControlObj& Control) {
  const int codePage = TopStyle().CodePage;
  UString line;
  bool endTag = false;
  while (CurrentChar != 0 && !endTag) {
    switch (CurrentChar) {
      case u'\r':
        Control.AddStr(line + u"\r\n");
        line.clear();
        NextChar();
        break;
      case u'<': {
        const UString tag = ReadTagText();
        if (CompareText(tag, u"</textarea") == 0)
          endTag = true;
        else
          line += tag;
        break;
      }
      case u'&':
        ReadAttributeEntity(codePage, line);
        break;
      default:
        for (int n = 0; n < 100 && CurrentChar != 0 && CurrentChar != u'\r' && CurrentChar != u'&' &&
                        CurrentChar != u'<';
             ++n) {
          line += CurrentChar;
          NextChar();
        }
        break;
    }
  }
  while (CurrentChar != 0 && CurrentChar != u'>') NextChar();
  if (CurrentChar == u'>') NextChar();
  if (!line.empty()) Control.AddStr(line);
  Control.ResetToValue();
}

}  // namespace

// ---- <form> ----

void HandleForm(const TSymbSet& Ending) {
  TSectionList* master = ParserPropStack->MasterList;
  while (CurrentSymbol == FormSy) {
    FlushSection();
    PushElementStyle(u"form");
    TBlock* block = OpenBlock();
    master->CurrentForm = new ThtmlForm(master, TagAttributes.get());
    NextSymbol();
    ReadBody(Ending + TSymbSet{FormSy, FormEndSy});
    FlushSection();
    PopElement(u"form");
    AutomaticBottomMargin(block);
    CloseBlock(block);
    if (CurrentSymbol == FormEndSy) {
      master->CurrentForm = nullptr;
      NextSymbol();
    }
  }
}

// ---- Fields ----

void HandleFormField(bool Preformatted) {
  const Symb sy = CurrentSymbol;
  const UString tag = TagOfField(sy);
  if (!CurrentSection) NewSection();
  PushElementStyle(tag);
  TFormControlObj* control = CurrentSection->AddFormControl(sy, ParserPropStack->MasterList, TagAttributes.get(),
                                                            CurrentCell, TagIndex, &TopStyle());
  if (Preformatted) control->ProcessProperties(&TopStyle());
  if (sy == SelectSy) HandleSelect(*static_cast<TListBoxFormControlObj*>(control));
  if (sy == TextAreaSy) HandleTextArea(*static_cast<TTextAreaFormControlObj*>(control));
  if (!Preformatted) control->ProcessProperties(&TopStyle());
  PopElement(tag);
  if (Preformatted) return;
  // An option list cut short by another element leaves that element to the caller.
  if (sy != SelectSy || CurrentSymbol == SelectEndSy) NextSymbol();
}
