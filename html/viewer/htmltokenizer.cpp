/*
 * A hand-written HTML scanner that turns a UTF-16 document into a stream of symbols for a parser,
 * keeping all of its state in globals. Characters come from DocumentText, or from text an include
 * handler returned. ReadNormalizedChar folds line ends and tabs. NextChar also skips comments,
 * declarations and "<% %>" blocks. NextSymbol then reads either a tag, whose symbol comes from
 * TagWordTable and whose attributes go into TagAttributes, or a run of text with decoded character
 * references, which goes into TextToken. CurrentChar and UpperChar always hold the one-character
 * lookahead, so it must be loaded before the first NextSymbol call.
 */
#include "html/viewer/htmltokenizer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "html/model/htmlsubs.h"
#include "html/model/sectionlist.h"
#include "platform/rtl.h"

// The whole document; DocumentPos is the index of the next unread unit, and reading yields 0 once
// it reaches DocumentEnd.
UString DocumentText;
int DocumentPos = 0;
int DocumentEnd = 0;
// Text spliced in by an include directive; IncludePos of -1 means none is active, otherwise it is
// the next unread index below IncludeEnd.
UString IncludeText;
int IncludePos = -1;
int IncludeEnd = 0;
// Which text ReadDocumentChar reads from; SavedSourceKind is where reading returns once the
// include text is used up.
TSourceKind SourceKind = skDocument;
TSourceKind SavedSourceKind = skDocument;
// The lookahead character after normalization, and its ASCII upper-case form, which tag and
// attribute names are matched against.
char16_t CurrentChar = 0;
char16_t UpperChar = 0;
// 1 after a CR and 2 after an LF, so the second half of a CRLF or LFCR pair is swallowed and not
// seen as another line end.
int LineEndState = 0;
// Set by NextSymbol; HeadingLevel is 1-6 after an H1-H6 tag and 0 otherwise; TagIndex is the
// source index of the tag's "<".
Symb CurrentSymbol = EofSy;
int HeadingLevel = 0;
int TagIndex = 0;
// InComment makes end of input inside a comment or declaration throw; InScript stops NextChar from
// treating "<" as the start of something to skip.
bool InComment = false;
bool InScript = false;

// Filled by ReadTag, cleared and refilled for every tag.
std::unique_ptr<TAttributeList> TagAttributes = std::make_unique<TAttributeList>();
// Filled by ReadText and cleared at the start of every NextSymbol.
std::unique_ptr<TokenObj> TextToken = std::make_unique<TokenObj>();
// Supplies the running character index (SIndex), the code page at its top and the MasterList used
// for progress and IDs.
std::unique_ptr<THtmlPropStack> ParserPropStack = std::make_unique<THtmlPropStack>();
// Receives progress reports and is passed to the include handler.
THtmlViewerBase* ViewerObject = nullptr;

// Only consulted when set; without it "<!--#" is skipped as an ordinary comment.
TIncludeType IncludeHandler;
TSoundType SoundHandler;
TMetaType MetaHandler;
TLinkType LinkHandler;

namespace {

// One tag name in upper case with the symbols for its start and end tag.
struct TTagWord {
  const char16_t* Word;
  Symb Start;
  Symb End;
};

// The first EndTagRows rows have an end symbol.
constexpr int EndTagRows = 62;
// Searched linearly and the first match wins. Rows from EndTagRows on have CommandSy as their end
// symbol, and ReadTag does not use it, so "</BR>" stays CommandSy. "H" covers H1-H6 because
// ReadTag stops the word before the digit.
constexpr std::array<TTagWord, 82> TagWordTable{{
    {u"HTML", HtmlSy, HtmlEndSy},
    {u"TITLE", TitleSy, TitleEndSy},
    {u"BODY", BodySy, BodyEndSy},
    {u"HEAD", HeadSy, HeadEndSy},
    {u"B", BSy, BEndSy},
    {u"I", ISy, IEndSy},
    {u"H", HeadingSy, HeadingEndSy},
    {u"EM", EmSy, EmEndSy},
    {u"STRONG", StrongSy, StrongEndSy},
    {u"U", USy, UEndSy},
    {u"CITE", CiteSy, CiteEndSy},
    {u"VAR", VarSy, VarEndSy},
    {u"TT", TTSy, TTEndSy},
    {u"CODE", CodeSy, CodeEndSy},
    {u"KBD", KbdSy, KbdEndSy},
    {u"SAMP", SampSy, SampEndSy},
    {u"OL", OLSy, OLEndSy},
    {u"UL", ULSy, ULEndSy},
    {u"DIR", DirSy, DirEndSy},
    {u"MENU", MenuSy, MenuEndSy},
    {u"DL", DLSy, DLEndSy},
    {u"A", ASy, AEndSy},
    {u"ADDRESS", AddressSy, AddressEndSy},
    {u"BLOCKQUOTE", BlockQuoteSy, BlockQuoteEndSy},
    {u"PRE", PreSy, PreEndSy},
    {u"CENTER", Centersy, CenterEndSy},
    {u"TABLE", TableSy, TableEndSy},
    {u"TD", TDSy, TDEndSy},
    {u"TH", THSy, THEndSy},
    {u"CAPTION", CaptionSy, CaptionEndSy},
    {u"FORM", FormSy, FormEndSy},
    {u"TEXTAREA", TextAreaSy, TextAreaEndSy},
    {u"SELECT", SelectSy, SelectEndSy},
    {u"OPTION", OptionSy, OptionEndSy},
    {u"FONT", FontSy, FontEndSy},
    {u"SUB", SubSy, SubEndSy},
    {u"SUP", SupSy, SupEndSy},
    {u"BIG", BigSy, BigEndSy},
    {u"SMALL", SmallSy, SmallEndSy},
    {u"P", PSy, PEndSy},
    {u"MAP", MapSy, MapEndSy},
    {u"FRAMESET", FrameSetSy, FrameSetEndSy},
    {u"NOFRAMES", NoFramesSy, NoFramesEndSy},
    {u"SCRIPT", ScriptSy, ScriptEndSy},
    {u"DIV", DivSy, DivEndSy},
    {u"S", SSy, SEndSy},
    {u"STRIKE", StrikeSy, StrikeEndSy},
    {u"TR", TRSy, TREndSy},
    {u"NOBR", NoBrSy, NoBrEndSy},
    {u"STYLE", StyleSy, StyleEndSy},
    {u"SPAN", SpanSy, SpanEndSy},
    {u"COLGROUP", ColGroupSy, ColGroupEndSy},
    {u"LABEL", LabelSy, LabelEndSy},
    {u"THEAD", THeadSy, THeadEndSy},
    {u"TBODY", TBodySy, TBodyEndSy},
    {u"TFOOT", TFootSy, TFootEndSy},
    {u"OBJECT", ObjectSy, ObjectEndSy},
    {u"DD", DDSy, DDEndSy},
    {u"DT", DTSy, DTEndSy},
    {u"LI", LISy, LIEndSy},
    {u"FIELDSET", FieldsetSy, FieldsetEndSy},
    {u"LEGEND", LegendSy, LegendEndSy},
    {u"BR", BRSy, CommandSy},
    {u"HR", HRSy, CommandSy},
    {u"IMG", ImageSy, CommandSy},
    {u"BASE", BaseSy, CommandSy},
    {u"BUTTON", ButtonSy, CommandSy},
    {u"INPUT", InputSy, CommandSy},
    {u"SELECTED", SelectedSy, CommandSy},
    {u"BASEFONT", BaseFontSy, CommandSy},
    {u"AREA", AreaSy, CommandSy},
    {u"FRAME", FrameSy, CommandSy},
    {u"PAGE", PageSy, CommandSy},
    {u"BGSOUND", BgSoundSy, CommandSy},
    {u"WRAP", WrapSy, CommandSy},
    {u"META", MetaSy, CommandSy},
    {u"PANEL", PanelSy, CommandSy},
    {u"WBR", WbrSy, CommandSy},
    {u"LINK", LinkSy, CommandSy},
    {u"COL", ColSy, CommandSy},
    {u"PARAM", ParamSy, CommandSy},
    {u"READONLY", ReadonlySy, CommandSy},
}};

// One attribute name in upper case and its symbol; ReadAttribute scans the table linearly and
// takes the first match.
struct TAttributeWord {
  const char16_t* Word;
  Symb Sym;
};

constexpr std::array<TAttributeWord, 84> AttributeWordTable{{
    {u"HREF", HrefSy},
    {u"NAME", NameSy},
    {u"SRC", SrcSy},
    {u"ALT", AltSy},
    {u"ALIGN", AlignSy},
    {u"TEXT", TextSy},
    {u"BGCOLOR", BGColorSy},
    {u"LINK", LinkSy},
    {u"BACKGROUND", BackgroundSy},
    {u"COLSPAN", ColSpanSy},
    {u"ROWSPAN", RowSpanSy},
    {u"BORDER", BorderSy},
    {u"CELLPADDING", CellPaddingSy},
    {u"CELLSPACING", CellSpacingSy},
    {u"VALIGN", VAlignSy},
    {u"WIDTH", WidthSy},
    {u"START", StartSy},
    {u"VALUE", ValueSy},
    {u"TYPE", TypeSy},
    {u"CHECKBOX", CheckBoxSy},
    {u"RADIO", RadioSy},
    {u"METHOD", MethodSy},
    {u"ACTION", ActionSy},
    {u"CHECKED", CheckedSy},
    {u"SIZE", SizeSy},
    {u"MAXLENGTH", MaxLengthSy},
    {u"COLS", ColsSy},
    {u"ROWS", RowsSy},
    {u"MULTIPLE", MultipleSy},
    {u"VALUE", ValueSy},
    {u"SELECTED", SelectedSy},
    {u"FACE", FaceSy},
    {u"COLOR", ColorSy},
    {u"TRANSP", TranspSy},
    {u"CLEAR", ClearSy},
    {u"ISMAP", IsMapSy},
    {u"BORDERCOLOR", BorderColorSy},
    {u"USEMAP", UseMapSy},
    {u"SHAPE", ShapeSy},
    {u"COORDS", CoordsSy},
    {u"NOHREF", NoHrefSy},
    {u"HEIGHT", HeightSy},
    {u"PLAIN", PlainSy},
    {u"TARGET", TargetSy},
    {u"NORESIZE", NoResizeSy},
    {u"SCROLLING", ScrollingSy},
    {u"HSPACE", HSpaceSy},
    {u"LANGUAGE", LanguageSy},
    {u"FRAMEBORDER", FrameBorderSy},
    {u"MARGINWIDTH", MarginWidthSy},
    {u"MARGINHEIGHT", MarginHeightSy},
    {u"LOOP", LoopSy},
    {u"ONCLICK", OnClickSy},
    {u"WRAP", WrapSy},
    {u"NOSHADE", NoShadeSy},
    {u"HTTP-EQUIV", HttpEqSy},
    {u"CONTENT", ContentSy},
    {u"ENCTYPE", EncTypeSy},
    {u"VLINK", VLinkSy},
    {u"OLINK", OLinkSy},
    {u"ACTIVE", ActiveSy},
    {u"VSPACE", VSpaceSy},
    {u"CLASS", ClassSy},
    {u"ID", IDSy},
    {u"STYLE", StyleSy},
    {u"REL", RelSy},
    {u"REV", RevSy},
    {u"NOWRAP", NoWrapSy},
    {u"BORDERCOLORLIGHT", BorderColorLightSy},
    {u"BORDERCOLORDARK", BorderColorDarkSy},
    {u"CHARSET", CharSetSy},
    {u"RATIO", RatioSy},
    {u"TITLE", TitleSy},
    {u"ONFOCUS", OnFocusSy},
    {u"ONBLUR", OnBlurSy},
    {u"ONCHANGE", OnChangeSy},
    {u"SPAN", SpanSy},
    {u"TABINDEX", TabIndexSy},
    {u"BGPROPERTIES", BGPropertiesSy},
    {u"DISABLED", DisabledSy},
    {u"TOPMARGIN", TopMarginSy},
    {u"LEFTMARGIN", LeftMarginSy},
    {u"LABEL", LabelSy},
    {u"READONLY", ReadonlySy},
}};

// A reference name, matched case-sensitively, and its code point.
struct TEntity {
  const char16_t* Name;
  int Value;
};

// The named character references of HTML 4.01, and "apos" as the right single quote.
constexpr std::array<TEntity, 253> EntityTable{{
    {u"nbsp", 160},    {u"iexcl", 161},   {u"cent", 162},     {u"pound", 163},   {u"curren", 164},   {u"yen", 165},
    {u"brvbar", 166},  {u"sect", 167},    {u"uml", 168},      {u"copy", 169},    {u"ordf", 170},     {u"laquo", 171},
    {u"not", 172},     {u"shy", 173},     {u"reg", 174},      {u"macr", 175},    {u"deg", 176},      {u"plusmn", 177},
    {u"sup2", 178},    {u"sup3", 179},    {u"acute", 180},    {u"micro", 181},   {u"para", 182},     {u"middot", 183},
    {u"cedil", 184},   {u"sup1", 185},    {u"ordm", 186},     {u"raquo", 187},   {u"frac14", 188},   {u"frac12", 189},
    {u"frac34", 190},  {u"iquest", 191},  {u"Agrave", 192},   {u"Aacute", 193},  {u"Acirc", 194},    {u"Atilde", 195},
    {u"Auml", 196},    {u"Aring", 197},   {u"AElig", 198},    {u"Ccedil", 199},  {u"Egrave", 200},   {u"Eacute", 201},
    {u"Ecirc", 202},   {u"Euml", 203},    {u"Igrave", 204},   {u"Iacute", 205},  {u"Icirc", 206},    {u"Iuml", 207},
    {u"ETH", 208},     {u"Ntilde", 209},  {u"Ograve", 210},   {u"Oacute", 211},  {u"Ocirc", 212},    {u"Otilde", 213},
    {u"Ouml", 214},    {u"times", 215},   {u"Oslash", 216},   {u"Ugrave", 217},  {u"Uacute", 218},   {u"Ucirc", 219},
    {u"Uuml", 220},    {u"Yacute", 221},  {u"THORN", 222},    {u"szlig", 223},   {u"agrave", 224},   {u"aacute", 225},
    {u"acirc", 226},   {u"atilde", 227},  {u"auml", 228},     {u"aring", 229},   {u"aelig", 230},    {u"ccedil", 231},
    {u"egrave", 232},  {u"eacute", 233},  {u"ecirc", 234},    {u"euml", 235},    {u"igrave", 236},   {u"iacute", 237},
    {u"icirc", 238},   {u"iuml", 239},    {u"eth", 240},      {u"ntilde", 241},  {u"ograve", 242},   {u"oacute", 243},
    {u"ocirc", 244},   {u"otilde", 245},  {u"ouml", 246},     {u"divide", 247},  {u"oslash", 248},   {u"ugrave", 249},
    {u"uacute", 250},  {u"ucirc", 251},   {u"uuml", 252},     {u"yacute", 253},  {u"thorn", 254},    {u"yuml", 255},
    {u"fnof", 402},    {u"Alpha", 913},   {u"Beta", 914},     {u"Gamma", 915},   {u"Delta", 916},    {u"Epsilon", 917},
    {u"Zeta", 918},    {u"Eta", 919},     {u"Theta", 920},    {u"Iota", 921},    {u"Kappa", 922},    {u"Lambda", 923},
    {u"Mu", 924},      {u"Nu", 925},      {u"Xi", 926},       {u"Omicron", 927}, {u"Pi", 928},       {u"Rho", 929},
    {u"Sigma", 931},   {u"Tau", 932},     {u"Upsilon", 933},  {u"Phi", 934},     {u"Chi", 935},      {u"Psi", 936},
    {u"Omega", 937},   {u"alpha", 945},   {u"beta", 946},     {u"gamma", 947},   {u"delta", 948},    {u"epsilon", 949},
    {u"zeta", 950},    {u"eta", 951},     {u"theta", 952},    {u"iota", 953},    {u"kappa", 954},    {u"lambda", 955},
    {u"mu", 956},      {u"nu", 957},      {u"xi", 958},       {u"omicron", 959}, {u"pi", 960},       {u"rho", 961},
    {u"sigmaf", 962},  {u"sigma", 963},   {u"tau", 964},      {u"upsilon", 965}, {u"phi", 966},      {u"chi", 967},
    {u"psi", 968},     {u"omega", 969},   {u"thetasym", 977}, {u"upsih", 978},   {u"piv", 982},      {u"apos", 8217},
    {u"bull", 8226},   {u"hellip", 8230}, {u"prime", 8242},   {u"Prime", 8243},  {u"oline", 8254},   {u"frasl", 8260},
    {u"weierp", 8472}, {u"image", 8465},  {u"real", 8476},    {u"trade", 8482},  {u"alefsym", 8501}, {u"larr", 8592},
    {u"uarr", 8593},   {u"rarr", 8594},   {u"darr", 8595},    {u"harr", 8596},   {u"crarr", 8629},   {u"lArr", 8656},
    {u"uArr", 8657},   {u"rArr", 8658},   {u"dArr", 8659},    {u"hArr", 8660},   {u"forall", 8704},  {u"part", 8706},
    {u"exist", 8707},  {u"empty", 8709},  {u"nabla", 8711},   {u"isin", 8712},   {u"notin", 8713},   {u"ni", 8715},
    {u"prod", 8719},   {u"sum", 8721},    {u"minus", 8722},   {u"lowast", 8727}, {u"radic", 8730},   {u"prop", 8733},
    {u"infin", 8734},  {u"ang", 8736},    {u"and", 8743},     {u"or", 8744},     {u"cap", 8745},     {u"cup", 8746},
    {u"int", 8747},    {u"there4", 8756}, {u"sim", 8764},     {u"cong", 8773},   {u"asymp", 8776},   {u"ne", 8800},
    {u"equiv", 8801},  {u"le", 8804},     {u"ge", 8805},      {u"sub", 8834},    {u"sup", 8835},     {u"nsub", 8836},
    {u"sube", 8838},   {u"supe", 8839},   {u"oplus", 8853},   {u"otimes", 8855}, {u"perp", 8869},    {u"sdot", 8901},
    {u"lceil", 8968},  {u"rceil", 8969},  {u"lfloor", 8970},  {u"rfloor", 8971}, {u"lang", 9001},    {u"rang", 9002},
    {u"loz", 9674},    {u"spades", 9824}, {u"clubs", 9827},   {u"hearts", 9829}, {u"diams", 9830},   {u"quot", 34},
    {u"amp", 38},      {u"lt", 60},       {u"gt", 62},        {u"OElig", 338},   {u"oelig", 339},    {u"Scaron", 352},
    {u"scaron", 353},  {u"Yuml", 376},    {u"circ", 710},     {u"tilde", 732},   {u"ensp", 8194},    {u"emsp", 8195},
    {u"thinsp", 8201}, {u"zwnj", 8204},   {u"zwj", 8205},     {u"lrm", 8206},    {u"rlm", 8207},     {u"ndash", 8211},
    {u"mdash", 8212},  {u"lsquo", 8216},  {u"rsquo", 8217},   {u"sbquo", 8218},  {u"ldquo", 8220},   {u"rdquo", 8221},
    {u"bdquo", 8222},  {u"dagger", 8224}, {u"Dagger", 8225},  {u"permil", 8240}, {u"lsaquo", 8249},  {u"rsaquo", 8250},
    {u"euro", 8364},
}};

// The entity names sorted (case-sensitive) for binary search, built once.
const std::vector<std::pair<UString, int>>& EntityList() {
  // Built on the first call only; a function-local static is initialized once, even when several
  // threads call it.
  static const std::vector<std::pair<UString, int>> List = [] {
    std::vector<std::pair<UString, int>> L;
    L.reserve(EntityTable.size());
    for (const TEntity& E : EntityTable) L.emplace_back(E.Name, E.Value);
    // Pairs sort by name first, so FindEntity can binary-search on the name alone; "Alpha" and
    // "alpha" stay separate entries.
    std::sort(L.begin(), L.end());
    return L;
  }();
  return List;
}

// Only the first 255 characters of a tag name are kept; longer names are still consumed but then
// match no table row.
constexpr int MaxTagWord = 255;
// A name is read for at most 11 characters; any further letters stay unread and become plain text.
constexpr int MaxEntityName = 11;
// Progress is reported each time DocumentPos reaches a multiple of 2048.
constexpr int ProgressStep = 2048;

bool IsDigit(char16_t C) { return C >= u'0' && C <= u'9'; }
bool IsUpperLetter(char16_t C) { return C >= u'A' && C <= u'Z'; }
bool IsLetter(char16_t C) { return IsUpperLetter(C) || (C >= u'a' && C <= u'z'); }
bool IsHexDigit(char16_t C) { return IsDigit(C) || (C >= u'a' && C <= u'f') || (C >= u'A' && C <= u'F'); }
int HexValue(char16_t C) {
  if (IsDigit(C)) return C - u'0';
  if (C >= u'a' && C <= u'f') return C - u'a' + 10;
  return C - u'A' + 10;
}
bool IsWhite(char16_t C) { return C == u' ' || C == u'\t' || C == u'\r' || C == u'\n'; }
// Only ASCII a-z is changed; every other character passes through as it is.
char16_t Upper(char16_t C) { return (C >= u'a' && C <= u'z') ? static_cast<char16_t>(C - 32) : C; }

// SIndex only advances for document characters, so characters from include text all carry the
// index of the last document character read.
int CurrentIndex() { return ParserPropStack->SIndex; }

// 0 when the property stack is empty.
int TopCodePage() {
  if (ParserPropStack->Count() == 0) return 0;
  return ParserPropStack->Last()->CodePage;
}

// Scales the consumed share of the document to ProgressStart in 64-bit arithmetic so the product
// cannot overflow; for example, position 4096 of 8192 with ProgressStart 100 reports 50.
void ReportProgress() {
  if (!ParserPropStack->MasterList || DocumentText.empty() || !ViewerObject) return;
  const std::int64_t Consumed = DocumentPos;
  const std::int64_t Length = static_cast<std::int64_t>(DocumentText.size());
  ViewerObject->htProgress(static_cast<int>(Consumed * ParserPropStack->MasterList->ProgressStart / Length));
}

// The reader that an entity or value uses: NextChar in the document, ReadNormalizedChar
// inside an include directive (where nothing is interpreted).
using TAdvance = void (*)();

// Decodes the number at CurrentChar after "&#" (decimal) or "&#x" (Hex) into Code; the
// digits go into Raw. Wraps silently on overflow; only the low 16 bits are used.
std::uint64_t ReadReferenceNumber(bool Hex, TCharCollection& Raw, TAdvance Advance) {
  std::uint64_t Code = 0;
  while (Hex ? IsHexDigit(CurrentChar) : IsDigit(CurrentChar)) {
    // For "&#x41;" this takes 4, then 4*16+1 = 65.
    Code = Code * (Hex ? 16 : 10) + static_cast<std::uint64_t>(Hex ? HexValue(CurrentChar) : CurrentChar - u'0');
    Raw.Add(CurrentChar, CurrentIndex());
    Advance();
  }
  return Code;
}

// What a reference at "&" turned out to be.
struct TReference {
  bool Decoded = false;
  bool Named = false;
  bool Semicolon = false;  // a ";" followed and was consumed
  std::uint64_t Code = 0;
  TCharCollection Raw;  // every character read, with its source index
};

// Reads a reference at CurrentChar = "&". SemicolonNeeded(code) tells for a named
// reference whether it is decoded only when ";" follows.
void ReadReference(TReference& R, TAdvance Advance, bool (*SemicolonNeeded)(int)) {
  R.Raw.Add(u'&', CurrentIndex());
  Advance();
  if (CurrentChar == u'#') {
    R.Raw.Add(CurrentChar, CurrentIndex());
    Advance();
    bool Hex = false;
    // UpperChar accepts both "x" and "X".
    if (UpperChar == u'X') {
      R.Raw.Add(CurrentChar, CurrentIndex());
      Advance();
      // "&#x" with no hex digit after it is left undecoded.
      if (!IsHexDigit(CurrentChar)) return;
      Hex = true;
    } else if (!IsDigit(CurrentChar)) {
      return;
    }
    R.Code = ReadReferenceNumber(Hex, R.Raw, Advance);
    R.Decoded = true;
    if (CurrentChar == u';') {
      R.Semicolon = true;
      Advance();
    }
    return;
  }
  UString Name;
  // Digits are part of names such as "sup2"; a name longer than MaxEntityName is cut off and then
  // usually matches nothing.
  while ((IsLetter(CurrentChar) || IsDigit(CurrentChar)) && static_cast<int>(Name.size()) < MaxEntityName) {
    Name += CurrentChar;
    R.Raw.Add(CurrentChar, CurrentIndex());
    Advance();
  }
  int Value = 0;
  if (Name.empty() || !FindEntity(Name, Value)) return;
  // The name is fully consumed even when it is rejected here, and its characters stay in Raw.
  if (SemicolonNeeded(Value) && CurrentChar != u';') return;
  R.Decoded = true;
  R.Named = true;
  R.Code = static_cast<std::uint64_t>(Value);
  if (CurrentChar == u';') {
    R.Semicolon = true;
    Advance();
  }
}

// Declared early because the attribute reader below needs it.
UString ReferenceUnits(std::uint64_t Code, bool Named);

// Used for text, where a named reference decodes without ";".
bool NeverNeedsSemicolon(int) { return false; }
// Used for attribute values, where only names with codes up to 255 decode without ";".
bool NeedsSemicolonAbove255(int Code) { return Code > 255; }

// Appends a reference inside an attribute value to Text: undecoded input goes back in verbatim,
// TAB becomes a space, other codes below 32 become "?" and everything else becomes its UTF-16
// units.
void ReadAttributeEntityWith(int CodePage, UString& Text, TAdvance Advance) {
  TReference R;
  ReadReference(R, Advance, NeedsSemicolonAbove255);
  if (!R.Decoded) {
    Text += R.Raw.AsString();
    return;
  }
  const std::uint64_t Code = R.Code;
  if (Code == 9) {
    Text += u' ';
  } else if (Code < 32) {
    Text += u'?';
  } else {
    // The document is read as Unicode text, so the value takes the character itself.
    Text += ReferenceUnits(Code, R.Named);
  }
}

// The leading number of S (sign, digits, decimal point, exponent) rounded half to even;
// 0 when S does not start with one. Never throws.
int LeadingNumber(const UString& S) {
  // A collects the sign-free digits in ASCII so from_chars can parse them; the sign is applied
  // afterwards.
  std::string A;
  std::size_t I = 0;
  bool Negative = false;
  if (I < S.size() && (S[I] == u'+' || S[I] == u'-')) Negative = S[I++] == u'-';
  while (I < S.size() && IsDigit(S[I])) A += static_cast<char>(S[I++]);
  if (I < S.size() && S[I] == u'.') {
    A += '.';
    ++I;
    while (I < S.size() && IsDigit(S[I])) A += static_cast<char>(S[I++]);
  }
  // A lone sign or point, such as "-" or ".", yields 0.
  if (A.find_first_of("0123456789") == std::string::npos) return 0;
  if (I < S.size() && (S[I] == u'e' || S[I] == u'E')) {
    std::size_t J = I + 1;
    std::string E = "e";
    if (J < S.size() && (S[J] == u'+' || S[J] == u'-')) E += static_cast<char>(S[J++]);
    // The exponent is kept only when digits follow, so "5e" parses as 5 and "-3e2x" as -300.
    if (J < S.size() && IsDigit(S[J])) {
      while (J < S.size() && IsDigit(S[J])) E += static_cast<char>(S[J++]);
      A += E;
    }
  }
  double D = 0;
  const auto Res = std::from_chars(A.data(), A.data() + A.size(), D);
  // from_chars leaves D unchanged when the value is out of range, so the code chooses a value
  // itself: 0 for a huge negative exponent such as "1e-999", and otherwise a value that is clamped
  // below.
  if (Res.ec != std::errc() && Res.ec != std::errc::result_out_of_range) return 0;
  if (Res.ec == std::errc::result_out_of_range)
    D = A.find('e') != std::string::npos && A.find("e-") != std::string::npos ? 0 : 1e300;
  if (Negative) D = -D;
  // Clamped to the int range, so "1e999" gives 2147483647.
  if (!std::isfinite(D) || D >= 2147483647.0) return 2147483647;
  if (D <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(Round(D));
}

// The integer of a quoted value: trimmed, a final "%" dropped when it is the first "%".
int QuotedValueNumber(const UString& Text) {
  UString S = Trim(Text);
  const std::size_t P = S.find(u'%');
  if (P != UString::npos && P + 1 == S.size()) S.pop_back();
  return LeadingNumber(S);
}

// Reads a value between matching quotes starting at CurrentChar. NextChar still skips comments
// inside the quotes. A normalized line end is kept as CRLF only for TITLE and ALT and dropped for
// every other attribute. Value also receives whatever number the text starts with.
void GetQuotedValue(Symb Sym, UString& Text, int& Value) {
  const char16_t Quote = CurrentChar;
  NextChar();
  const int CodePage = TopCodePage();
  while (CurrentChar != Quote && CurrentChar != 0) {
    if (CurrentChar == u'&') {
      ReadAttributeEntity(CodePage, Text);
      continue;
    }
    if (CurrentChar == u'\r') {
      if (Sym == TitleSy || Sym == AltSy) Text += u"\r\n";
    } else {
      Text += CurrentChar;
    }
    NextChar();
  }
  // A quote never closed before end of input is accepted; the value then runs to the end.
  if (CurrentChar == Quote) NextChar();
  Value = QuotedValueNumber(Text);
}

// Reads an unquoted value that starts with a sign or digit, stopping at a blank, "%" or ">". A "%"
// after optional blanks is added to Text after Value is computed, so "50 %" gives Text "50%" and
// Value 50.
void GetNumberValue(UString& Text, int& Value) {
  const int CodePage = TopCodePage();
  while (CurrentChar != 0 && CurrentChar != u'\t' && CurrentChar != u'\r' && CurrentChar != u' ' &&
         CurrentChar != u'%' && CurrentChar != u'>') {
    if (CurrentChar == u'&') {
      ReadAttributeEntity(CodePage, Text);
      continue;
    }
    Text += CurrentChar;
    NextChar();
  }
  SkipBlanks();
  Value = LeadingNumber(Text);
  if (CurrentChar == u'%') {
    Text += u'%';
    NextChar();
  }
}

// Reads an unquoted, non-numeric value such as href=a/b.html up to the next blank or ">"; Value
// stays as ReadAttribute set it.
void GetPlainValue(UString& Text) {
  const int CodePage = TopCodePage();
  while (CurrentChar != 0 && CurrentChar != u'\t' && CurrentChar != u'\r' && CurrentChar != u' ' &&
         CurrentChar != u'>') {
    if (CurrentChar == u'&') {
      ReadAttributeEntity(CodePage, Text);
      continue;
    }
    Text += CurrentChar;
    NextChar();
  }
}

// Reads one attribute after blanks. It returns false when no letter follows, which ends ReadTag's
// attribute loop. Name is upper-cased from letters, digits and "-", and names not in the table
// keep OtherAttribute.
bool ReadAttribute(Symb& Sym, int& Value, UString& Name, UString& Text) {
  Sym = OtherAttribute;
  SkipBlanks();
  if (!IsUpperLetter(UpperChar)) return false;
  while (UpperChar == u'-' || IsDigit(UpperChar) || IsUpperLetter(UpperChar)) {
    Name += UpperChar;
    NextChar();
  }
  for (const TAttributeWord& W : AttributeWordTable)
    if (Name == W.Word) {
      Sym = W.Sym;
      break;
    }
  // A bare BORDER with no value means a border of 1; all other attributes default to 0.
  Value = Sym == BorderSy ? 1 : 0;
  SkipBlanks();
  if (CurrentChar == u'=') {
    NextChar();
    SkipBlanks();
    // The first character of the value picks the reader: a quote, then a sign or digit, and
    // otherwise plain text.
    if (CurrentChar == u'"' || CurrentChar == u'\'')
      GetQuotedValue(Sym, Text, Value);
    else if (CurrentChar == u'+' || CurrentChar == u'-' || IsDigit(CurrentChar))
      GetNumberValue(Text, Value);
    else
      GetPlainValue(Text);
  }
  // IDs are registered with the character index reached after the value, when there is a master
  // list.
  if (Sym == IDSy && !Text.empty() && ParserPropStack->MasterList)
    ParserPropStack->MasterList->IDNameList->AddChPosObject(Text, CurrentIndex());
  return true;
}

// ---- Comments and include directives (read with ReadNormalizedChar) --------------------------

void SkipComment() {
  // A comment ends at two or more dashes followed by optional spaces or line ends, an optional
  // "!", and then ">". For example, "-- >" and "--!>" end it, but "- >" does not. The ">" is left
  // in CurrentChar for the caller's next read to step past.
  for (;;) {
    while (CurrentChar != u'-') ReadNormalizedChar();
    ReadNormalizedChar();
    if (CurrentChar != u'-') continue;
    while (CurrentChar == u'-') ReadNormalizedChar();
    while (CurrentChar == u' ' || CurrentChar == u'\r') ReadNormalizedChar();
    if (CurrentChar == u'!') ReadNormalizedChar();
    if (CurrentChar == u'>') break;
  }
  InComment = false;
}

// Skips "<!...>" forms such as a DOCTYPE up to the first ">", which stays in CurrentChar; end of
// input throws because InComment is set.
void SkipDeclaration() {
  while (CurrentChar != u'>') ReadNormalizedChar();
  InComment = false;
}

void SkipRawBlanks() {
  while (CurrentChar == u' ' || CurrentChar == u'\t' || CurrentChar == u'\r') ReadNormalizedChar();
}

// One "name=value" parameter of an include directive; False when no name follows.
bool GetIncludeParam(UString& Line) {
  SkipRawBlanks();
  if (!IsUpperLetter(UpperChar)) return false;
  UString Name;
  while (IsUpperLetter(UpperChar) || IsDigit(UpperChar) || UpperChar == u'_') {
    Name += CurrentChar;
    ReadNormalizedChar();
  }
  UString Value;
  SkipRawBlanks();
  if (CurrentChar == u'=') {
    ReadNormalizedChar();
    SkipRawBlanks();
    if (CurrentChar == u'"' || CurrentChar == u'\'') {
      const char16_t Quote = CurrentChar;
      ReadNormalizedChar();
      // A missing closing quote runs into end of input, which throws because InComment is still
      // set.
      while (CurrentChar != Quote) {
        if (CurrentChar == u'&') {
          ReadAttributeEntityWith(0, Value, ReadNormalizedChar);
          continue;
        }
        Value += CurrentChar == u'\r' ? u' ' : CurrentChar;
        ReadNormalizedChar();
      }
      ReadNormalizedChar();
    } else {
      while (CurrentChar != 0 && CurrentChar != u'\t' && CurrentChar != u'\r' && CurrentChar != u' ' &&
             CurrentChar != u'-' && CurrentChar != u'>') {
        Value += CurrentChar;
        ReadNormalizedChar();
      }
    }
  }
  // A parameter without "=" still produces "NAME=".
  Line = Name + u"=" + Value;
  return true;
}

constexpr int kMaxIncludeNesting = 16;
int IncludeNesting = 0;

// At CurrentChar = "#" after "<!--": reads the directive, lets the handler answer with text
// and splices that text in after the directive.
void ProcessInclude() {
  std::unique_ptr<TokenObj> Saved = std::move(TextToken);
  TextToken = std::make_unique<TokenObj>();
  struct TRestore {
    std::unique_ptr<TokenObj>& Saved;
    ~TRestore() { TextToken = std::move(Saved); }
  } Restore{Saved};

  // Steps past the "#".
  ReadNormalizedChar();
  UString Command;
  while (IsDigit(UpperChar) || IsUpperLetter(UpperChar) || UpperChar == u'_') {
    Command += CurrentChar;
    ReadNormalizedChar();
  }
  // The handler owns the parameter list.
  auto Params = std::make_unique<TStringList>();
  UString Line;
  while (GetIncludeParam(Line)) Params->Add(Line);
  SkipComment();

  UString Rest;
  // The unread rest of the current include text is kept so that it follows the new text.
  if (SourceKind == skInclude && IncludePos >= 0 && IncludePos < IncludeEnd)
    Rest = IncludeText.substr(static_cast<std::size_t>(IncludePos));
  // An include inside included text counts one level deeper; too deep, it is dropped.
  IncludeNesting = SourceKind == skInclude ? IncludeNesting + 1 : 0;
  if (IncludeNesting >= kMaxIncludeNesting) return;
  UString Text;
  IncludeHandler(ViewerObject, Command, Params.release(), Text);
  // An empty answer splices nothing, and reading continues after the directive.
  if (Text.empty()) return;
  // Only a non-include source is remembered as the place to return to, so nested includes still
  // return to the document.
  if (SourceKind != skInclude) SavedSourceKind = SourceKind;
  SourceKind = skInclude;
  IncludeText = Text + Rest;
  IncludePos = 0;
  IncludeEnd = static_cast<int>(IncludeText.size());
}

// The UTF-16 units of a referenced code point: numeric 128-159 through Windows-1252, a code
// point above U+FFFF as a surrogate pair, surrogates and anything beyond Unicode as U+FFFD.
UString ReferenceUnits(std::uint64_t Code, bool Named) {
  if (!Named && Code >= 0x80 && Code <= 0x9F) return UString(1, Win1252ByteToUnicode(static_cast<unsigned char>(Code)));
  if (Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF)) return UString(1, u'\uFFFD');
  if (Code > 0xFFFF) {
    const std::uint64_t v = Code - 0x10000;
    return UString{static_cast<char16_t>(0xD800 + (v >> 10)), static_cast<char16_t>(0xDC00 + (v & 0x3FF))};
  }
  return UString(1, static_cast<char16_t>(Code));
}

// Adds a decoded reference: control characters as "?" (TAB as a space) into Coll, everything
// else as its Unicode text into Token after what Coll holds.
void AddReferenceChar(TokenObj& Token, TCharCollection& Coll, int CodePage, std::uint64_t Code, bool Named, int Index) {
  if (Code == 9) {
    Coll.Add(u' ', Index);
  } else if (Code < 32) {
    Coll.Add(u'?', Index);
  } else {
    Token.AddString(Coll, CodePage);
    Coll.Clear();
    for (char16_t unit : ReferenceUnits(Code, Named)) Token.AddUnicodeChar(unit, Index);
  }
}

// The decoded character carries the index of its "&". An undecoded reference goes back in as its
// raw characters, and Coll is always flushed before returning.
void ReadTextEntityInto(TokenObj& Token, int CodePage, TCharCollection& Coll) {
  const int Index = CurrentIndex();
  TReference R;
  ReadReference(R, NextChar, NeverNeedsSemicolon);
  if (R.Decoded)
    AddReferenceChar(Token, Coll, CodePage, R.Code, R.Named, Index);
  else
    Coll.Concat(R.Raw);
  Token.AddString(Coll, CodePage);
  Coll.Clear();
}

}  // namespace

// ---- Reading characters -----------------------------------------------------------------------

char16_t ReadDocumentChar() {
  for (;;) {
    if (SourceKind == skDocument) {
      if (DocumentPos >= DocumentEnd) return 0;
      const char16_t C = DocumentText[static_cast<std::size_t>(DocumentPos)];
      ++DocumentPos;
      ++ParserPropStack->SIndex;
      if (DocumentPos % ProgressStep == 0) ReportProgress();
      return C;
    }
    if (IncludePos >= 0 && IncludePos < IncludeEnd) return IncludeText[static_cast<std::size_t>(IncludePos++)];
    IncludePos = -1;
    // ProcessInclude never saves skInclude, so this fallback only guards that case.
    SourceKind = SavedSourceKind == skInclude ? skDocument : SavedSourceKind;
  }
}

// Returns the same character ReadDocumentChar would without consuming it, though it may still
// switch away from exhausted include text.
char16_t PeekDocumentChar() {
  for (;;) {
    if (SourceKind == skDocument)
      return DocumentPos < DocumentEnd ? DocumentText[static_cast<std::size_t>(DocumentPos)] : char16_t(0);
    if (IncludePos >= 0 && IncludePos < IncludeEnd) return IncludeText[static_cast<std::size_t>(IncludePos)];
    IncludePos = -1;
    SourceKind = SavedSourceKind == skInclude ? skDocument : SavedSourceKind;
  }
}

// CRLF, LFCR and a lone LF each become a single "\r", and a tab becomes a space. For example,
// "a\r\n\nb" reads as "a", "\r", "\r", "b": the first LF completes the pair and the second starts
// a new line end.
void ReadNormalizedChar() {
  CurrentChar = ReadDocumentChar();
  if ((CurrentChar == u'\n' && LineEndState == 1) || (CurrentChar == u'\r' && LineEndState == 2)) {
    CurrentChar = ReadDocumentChar();
    // The pair is complete: a further line end starts a new one.
    LineEndState = 0;
  }
  if (CurrentChar == u'\n') {
    LineEndState = 2;
    CurrentChar = u'\r';
  } else if (CurrentChar == u'\r') {
    LineEndState = 1;
  } else {
    LineEndState = 0;
    if (CurrentChar == u'\t') CurrentChar = u' ';
  }
  UpperChar = Upper(CurrentChar);
  // InComment turns a comment or declaration left open at end of input into an exception.
  if (CurrentChar == 0 && InComment) throw EParseError(u"Open Comment at End of HTML File");
}

// Skips "<!--...-->", "<!...>" and "<%...%>" when InScript is off, and repeats until something
// else is current. Any other "<" is returned for ReadTag.
void NextChar() {
  for (;;) {
    ReadNormalizedChar();
    if (UpperChar != u'<' || InScript) return;
    const char16_t Next = PeekDocumentChar();
    if (Next == u'!') {
      ReadNormalizedChar();
      InComment = true;
      ReadNormalizedChar();
      // "<!-" without a second dash is treated as a declaration.
      if (CurrentChar == u'-' && PeekDocumentChar() == u'-') {
        ReadNormalizedChar();
        ReadNormalizedChar();
        // "<!--#" becomes an include directive only when a handler is set.
        if (IncludeHandler && CurrentChar == u'#')
          ProcessInclude();
        else
          SkipComment();
      } else {
        SkipDeclaration();
      }
    } else if (Next == u'%') {
      ReadNormalizedChar();
      do {
        ReadNormalizedChar();
      } while (CurrentChar != 0 && !(UpperChar == u'%' && PeekDocumentChar() == u'>'));
      if (CurrentChar != 0) ReadNormalizedChar();
    } else {
      return;
    }
  }
}

// Calls NextChar, so comments between blanks are skipped as well.
void SkipBlanks() {
  while (CurrentChar == u'\t' || CurrentChar == u'\r' || CurrentChar == u' ') NextChar();
}

// ---- Tokens -----------------------------------------------------------------------------------

void NextSymbol() {
  TextToken->Clear();
  if (CurrentChar == 0) {
    TagIndex = CurrentIndex();  // the end of the page ends what is still open, as a tag would
    CurrentSymbol = EofSy;
    return;
  }
  if (ReadTag() || ReadText()) return;
  // A control character 1-8: an empty run, and the next token starts with "?".
  CurrentSymbol = TextSy;
  CurrentChar = u'?';
  UpperChar = u'?';
}

// Reads a tag at "<" into CurrentSymbol and TagAttributes. A "<" that is not followed by a letter,
// "?" or "/" becomes a one-character text token instead.
bool ReadTag() {
  if (UpperChar != u'<') return false;
  TagIndex = CurrentIndex();
  NextChar();
  bool EndTag = false;
  if (CurrentChar == u'/') {
    EndTag = true;
    NextChar();
  } else if (!(UpperChar == u'?' || IsUpperLetter(UpperChar))) {
    TextToken->AddUnicodeChar(u'<', TagIndex);
    CurrentSymbol = TextSy;
    return true;
  }

  CurrentSymbol = CommandSy;
  UString Word;
  int Collected = 0;
  // A "/" after at least one name character ends the name and is consumed, so "<br/>" reads as BR;
  // "<?xml" collects no name and stays CommandSy.
  while (UpperChar == u'/' || IsDigit(UpperChar) || IsUpperLetter(UpperChar) || UpperChar == u'_') {
    if (UpperChar == u'/' && Collected > 0) {
      NextChar();
      break;
    }
    if (Collected < MaxTagWord) Word += UpperChar;
    ++Collected;
    NextChar();
    // "H1" stops at "H" so the digit can become HeadingLevel, while "HR" continues because "R" is
    // not a digit.
    if (Word == u"H" && CurrentChar >= u'1' && CurrentChar <= u'6') break;
  }
  for (std::size_t Row = 0; Row < TagWordTable.size(); ++Row)
    if (Word == TagWordTable[Row].Word) {
      // Unknown names keep CommandSy.
      if (!EndTag)
        CurrentSymbol = TagWordTable[Row].Start;
      else if (static_cast<int>(Row) < EndTagRows)
        CurrentSymbol = TagWordTable[Row].End;
      break;
    }

  SkipBlanks();
  HeadingLevel = 0;
  if ((CurrentSymbol == HeadingSy || CurrentSymbol == HeadingEndSy) && CurrentChar >= u'1' && CurrentChar <= u'6') {
    HeadingLevel = CurrentChar - u'0';
    NextChar();
  }

  TagAttributes->Clear();
  for (;;) {
    Symb Sym = OtherAttribute;
    int Value = 0;
    UString Name, Text;
    if (!ReadAttribute(Sym, Value, Name, Text)) break;
    // Each attribute records the code page in effect when it was read.
    TagAttributes->Add(new TAttribute(Sym, Value, Name, Text, TopCodePage()));
  }

  while (CurrentChar != u'>' && CurrentChar != 0) NextChar();
  // After SCRIPT and STYLE the ">" is not consumed and stays in CurrentChar.
  if (CurrentChar == u'>' && CurrentSymbol != ScriptSy && CurrentSymbol != StyleSy) NextChar();
  return true;
}

// Reads text up to "<", a control character or end of input. Each run of blanks and line ends
// becomes one space, and references are decoded; "a  \r b&amp;c" gives "a b&c". Every character
// keeps its source index.
bool ReadText() {
  if (CurrentChar <= 8 || UpperChar == u'<') return false;
  CurrentSymbol = TextSy;
  const int CodePage = TopCodePage();
  TCharCollection Coll;
  // A stop character ends the inner loops so that the outer loop can handle "&" or end the run.
  auto Stop = [](char16_t C) { return C <= 8 || C == u'<' || C == u'&'; };
  while (CurrentChar > 8 && CurrentChar != u'<') {
    while (CurrentChar == u'&') ReadTextEntityInto(*TextToken, CodePage, Coll);
    while (!Stop(CurrentChar)) {
      if (IsWhite(CurrentChar)) {
        Coll.Add(u' ', CurrentIndex());
        while (IsWhite(CurrentChar)) NextChar();
      }
      while (!IsWhite(CurrentChar) && !Stop(CurrentChar)) {
        Coll.Add(CurrentChar, CurrentIndex());
        NextChar();
      }
    }
    // Flushes what was collected before looking at the next "&".
    TextToken->AddString(Coll, CodePage);
    Coll.Clear();
  }
  return true;
}

// Decodes one reference at "&" into Token with a fresh collection.
void ReadTextEntity(TokenObj& Token, int CodePage) {
  TCharCollection Coll;
  ReadTextEntityInto(Token, CodePage, Coll);
}

// Uses NextChar, so comments inside the value are skipped while the reference is read.
void ReadAttributeEntity(int CodePage, UString& Text) { ReadAttributeEntityWith(CodePage, Text, NextChar); }

// ---- Tables -----------------------------------------------------------------------------------

int StackTopIndex() { return ParserPropStack->Count() - 1; }

// Searches every row, so tags without an end symbol are found too; the name comes back
// lower-cased, or empty when no row matches.
UString TagNameOfStartSymbol(Symb Sy) {
  for (const TTagWord& W : TagWordTable)
    if (W.Start == Sy) return HtLowerCase(W.Word);
  return UString();
}

// Only the rows that have an end symbol are searched.
UString TagNameOfEndSymbol(Symb Sy) {
  for (int Row = 0; Row < EndTagRows; ++Row)
    if (TagWordTable[static_cast<std::size_t>(Row)].End == Sy)
      return HtLowerCase(TagWordTable[static_cast<std::size_t>(Row)].Word);
  return UString();
}

// CommandSy means the tag has no end symbol or is not in the table.
Symb EndSymbolOf(Symb Sy) {
  for (int Row = 0; Row < EndTagRows; ++Row)
    if (TagWordTable[static_cast<std::size_t>(Row)].Start == Sy) return TagWordTable[static_cast<std::size_t>(Row)].End;
  return CommandSy;
}

// Binary search over the sorted list with an exact, case-sensitive match, so "AMP" is not found
// while "amp" gives 38; Value is left untouched on failure.
bool FindEntity(const UString& Name, int& Value) {
  const auto& L = EntityList();
  const auto It = std::lower_bound(L.begin(), L.end(), Name,
                                   [](const std::pair<UString, int>& E, const UString& N) { return E.first < N; });
  if (It == L.end() || It->first != Name) return false;
  Value = It->second;
  return true;
}
