// The lexical layer of the single-pass HTML reader. It hands the element handlers one token
// at a time: a tag (a Symb with its attributes), a text run (in TextToken) or the end of the
// document. On the way it normalises line ends, removes comments, declarations, "<%" blocks
// and include directives, collapses white space in text, decodes character and entity
// references, converts attribute values to numbers and records for every character its
// index in the source.
//
// All reader state is process-wide: a parse cannot run inside another parse. GUI thread only.
#pragma once

#include <functional>
#include <memory>

#include "html/model/cascade.h"
#include "html/model/htmlbase.h"
#include "html/model/htmlbasesymbols.h"
#include "platform/classes.h"
#include "platform/exceptions.h"
#include "platform/ustring.h"

// Raised when the text ends inside a "<!" construct.
class EParseError : public Exception {
 public:
  using Exception::Exception;
};

using TMetaType =
    std::function<void(TObject* Sender, const UString& HttpEq, const UString& Name, const UString& Content)>;

enum TSourceKind { skDocument, skInclude };

// ---- Reader state (one instance for the program) ----------------------------------------------

extern UString DocumentText;  // the document; each source byte is one unit
extern int DocumentPos;       // next unit to read (0-based)
extern int DocumentEnd;       // one past the last unit
extern UString IncludeText;   // text spliced in by an include directive
extern int IncludePos;        // next unit of IncludeText; -1 when no include text is active
extern int IncludeEnd;
extern TSourceKind SourceKind;
extern TSourceKind SavedSourceKind;  // where to return when the include text is used up
extern char16_t CurrentChar;         // after line-end normalisation
extern char16_t UpperChar;           // CurrentChar with only a-z mapped to A-Z
extern int LineEndState;             // 0 ordinary, 1 after CR, 2 after LF
extern Symb CurrentSymbol;
extern int HeadingLevel;  // 1-6 after an H tag word, else 0
extern int TagIndex;      // source index of the "<" of the last tag
extern bool InComment;    // a "<!" construct is being skipped
extern bool InScript;     // comments, declarations, "<%" blocks and includes are not recognised

extern std::unique_ptr<TAttributeList> TagAttributes;  // the last tag's attributes
extern std::unique_ptr<TokenObj> TextToken;            // the current text run
// Styles of the open elements; its SIndex is the source index of CurrentChar (-1 before the
// first character) and its MasterList the document being built.
extern std::unique_ptr<THtmlPropStack> ParserPropStack;
extern THtmlViewerBase* ViewerObject;  // the Sender of every reader event

extern TIncludeType IncludeHandler;
extern TSoundType SoundHandler;
extern TMetaType MetaHandler;
extern TLinkType LinkHandler;

// ---- Operations -------------------------------------------------------------------------------

// The next raw unit of the current source; 0 at the end of the document.
char16_t ReadDocumentChar();
// The next raw unit without consuming it; 0 at the end.
char16_t PeekDocumentChar();
// Reads one character into CurrentChar/UpperChar: CR LF, LF CR, LF and CR each give one CR,
// TAB gives a space. Raises EParseError at the end of the text inside a "<!" construct.
void ReadNormalizedChar();
// ReadNormalizedChar with comments, declarations, "<%" blocks and include directives removed.
void NextChar();
// Reads past TAB, CR and space.
void SkipBlanks();
// Reads the next token into CurrentSymbol (TextToken, TagAttributes, HeadingLevel, TagIndex).
void NextSymbol();
// The two halves of NextSymbol; each answers whether it took anything.
bool ReadTag();
bool ReadText();
// Decodes the reference at CurrentChar = "&" into Token.
void ReadTextEntity(TokenObj& Token, int CodePage);
// Decodes the reference at CurrentChar = "&" into code-page text for an attribute value.
void ReadAttributeEntity(int CodePage, UString& Text);

// ParserPropStack's count minus 1.
int StackTopIndex();
// Lower-case tag word whose start symbol Sy is; empty when none.
UString TagNameOfStartSymbol(Symb Sy);
// Lower-case tag word whose end symbol Sy is; empty when none.
UString TagNameOfEndSymbol(Symb Sy);
// The end symbol that belongs to the start symbol Sy; CommandSy when it has none.
Symb EndSymbolOf(Symb Sy);

// Code point of a named reference (case-sensitive); False when the name is unknown.
bool FindEntity(const UString& Name, int& Value);
