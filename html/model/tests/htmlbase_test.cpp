/*
 * Tests of the model's base types: the owning list, layout sections and their lists, the id
 * registry, attribute lists, character buffers, link targets and floating objects. Small
 * subclasses override virtual hooks so the base-class logic can be watched from outside. Probe
 * answers position queries for one cursor and one source position, and Root records what sections
 * register with it. LinkRun gives a font run its own copy of a link target, and Picture makes
 * TFloatingObj concrete. Each test builds its objects on the stack or hands them to a list that
 * owns them.
 */
#include "html/model/htmlbase.h"

#include <gtest/gtest.h>

#include "html/model/styleparser.h"

namespace {

// ---- Owning list --------------------------------------------------------------------------------

struct Counted : TObject {
  // The shared counter goes up on construction and down on destruction, so it shows which objects
  // a list actually freed.
  explicit Counted(int& Alive) : alive(Alive) { ++alive; }
  ~Counted() override { --alive; }
  int& alive;
};

TEST(FreeList, FreesWhatItDeletesButNotWhatIsExtracted) {
  int alive = 0;
  auto* kept = new Counted(alive);
  {
    TFreeList list;
    for (int i = 0; i < 4; ++i) list.Add(new Counted(alive));
    list.Add(kept);
    // Five objects are alive. Delete frees one (4), Remove frees another (3), and Extract hands
    // back kept without freeing it. Leaving the scope frees the last two from the loop, so only
    // kept survives (1).
    list.Delete(0);
    EXPECT_EQ(alive, 4);
    list.Remove(list.Get(0));
    EXPECT_EQ(alive, 3);
    EXPECT_EQ(list.Extract(kept), kept);
    EXPECT_EQ(alive, 3);
  }
  EXPECT_EQ(alive, 1);
  delete kept;
}

// ---- Layout elements ----------------------------------------------------------------------------

// An element that knows one cursor position and one source position.
class Probe : public TSectionBase {
 public:
  Probe(TSectionBaseList* List, int Cursor, int SourcePos, int DocPos, int Y)
      : TSectionBase(List, pdBlock), cursor(Cursor), sourcePos(SourcePos), docPos(DocPos), y(Y) {}
  bool CursorToXY(QPainter*, int Cursor, int& X, int& Y) override {
    if (Cursor != cursor) return false;
    X = 5;
    Y = y;
    return true;
  }
  // Answers every source position up to its own, and gives -1 after it.
  int FindDocPos(int SourcePos, bool) override { return SourcePos <= sourcePos ? docPos : -1; }
  int cursor, sourcePos, docPos, y;
};

class Root : public TSectionBaseList {
 public:
  // Records each section handed over, so the test can see what AddSectionsToList registers.
  void AddSectionToPositions(TSectionBase* Section) override { positions.push_back(Section); }
  std::vector<TSectionBase*> positions;
};

TEST(SectionBase, DefaultsLayOutAnEmptyElement) {
  Root root;
  TSectionBase section(&root, pdInline);
  EXPECT_EQ(section.ContentTop, 999999999);
  EXPECT_EQ(section.GetYPosition(), 999999999);
  section.SectionHeight = 30;
  section.ZIndex = 2;
  int maxWidth = 77, curs = 12;
  // With a Y of 100 and SectionHeight 30, DrawLogic returns the height 30. It sets ContentTop to
  // 100 and ContentBot and DrawBot to 130, zeroes MaxWidth, and records the unchanged cursor as
  // StartCurs.
  EXPECT_EQ(section.DrawLogic(nullptr, 0, 100, 0, 0, 500, 0, 0, nullptr, maxWidth, curs), 30);
  EXPECT_EQ(maxWidth, 0);
  EXPECT_EQ(curs, 12);
  EXPECT_EQ(section.StartCurs, 12);
  EXPECT_EQ(section.ContentTop, 100);
  EXPECT_EQ(section.ContentBot, 130);
  EXPECT_EQ(section.DrawBot, 130);
  EXPECT_EQ(section.YPosition(), 100);
  // Draw1 returns the DrawBot of 130.
  EXPECT_EQ(section.Draw1(nullptr, QRect(), nullptr, 0, 0, 0), 130);

  int x = 0, y = 0;
  EXPECT_FALSE(section.CursorToXY(nullptr, 12, x, y));
  EXPECT_EQ(section.FindString(0, u"a", true), -1);
  int mn = 5, mx = 5;
  section.MinMaxWidth(nullptr, mn, mx);
  // Both widths start at 5, so a sum of 0 shows the default gives this element no width.
  EXPECT_EQ(mn + mx, 0);
  section.AddSectionsToList();
  EXPECT_EQ(root.positions, std::vector<TSectionBase*>{&section});

  Root copyRoot;
  // The copy keeps display, height and z-index. Layout results such as StartCurs and ContentTop
  // come back 0, and the copy belongs to the new list.
  std::unique_ptr<TSectionBase> copy = section.CreateCopy(&copyRoot);
  EXPECT_EQ(copy->GetDisplay(), pdInline);
  EXPECT_EQ(copy->SectionHeight, 30);
  EXPECT_EQ(copy->ZIndex, 2);
  EXPECT_EQ(copy->StartCurs, 0);
  EXPECT_EQ(copy->ContentTop, 0);
  EXPECT_EQ(copy->GetParentSectionList(), &copyRoot);
}

TEST(SectionBaseList, QueriesAskItemsInOrder) {
  Root root;
  root.Add(new Probe(&root, 3, 10, 100, 40));
  root.Add(new Probe(&root, 3, 20, 200, 80));
  int x = 0, y = 0;
  // Both probes know cursor 3. The first one in the list answers, so Y is 40.
  EXPECT_TRUE(root.CursorToXY(nullptr, 3, x, y));
  EXPECT_EQ(y, 40);
  EXPECT_FALSE(root.CursorToXY(nullptr, 4, x, y));
  EXPECT_EQ(root.FindDocPos(5, false), 100);
  // Probe ignores the flag, so with it set the list must take the second item's 200.
  EXPECT_EQ(root.FindDocPos(5, true), 200);
  // 15 is past the first probe's 10, so it gives -1 and the second answers.
  EXPECT_EQ(root.FindDocPos(15, false), 200);
  EXPECT_EQ(root.FindDocPos(25, false), -1);
}

TEST(IDNameList, LatestRegistrationWinsAndPositionsResolve) {
  Root root;
  root.Add(new Probe(&root, 7, 50, 7, 321));
  TIDNameList ids(&root);
  Probe element(&root, 0, 0, 0, 0);
  // Names match without regard to case: "Anchor", "anchor" and "ANCHOR" name one entry, so the
  // count stays at 2.
  ids.AddChPosObject(u"Anchor", 50);
  ids.AddChPosObject(u"anchor", 60);  // replaces the first one, which is freed
  ids.AddObject(u"other", &element);
  ASSERT_EQ(ids.Count(), 2);
  int index = -1;
  ASSERT_TRUE(ids.Find(u"ANCHOR", index));
  auto* chPos = dynamic_cast<TChPosObj*>(ids.GetObject(index));
  ASSERT_NE(chPos, nullptr);
  EXPECT_EQ(chPos->FChPos, 60);
  // 60 is past the probe's source position 50, so no document position is found.
  EXPECT_EQ(chPos->YPosition(), 0);  // source position 60 has no cursor position
  // 40 <= 50, so FindDocPos gives 7. That is the probe's cursor, and CursorToXY turns it into Y
  // 321.
  ids.AddChPosObject(u"anchor", 40);
  ASSERT_TRUE(ids.Find(u"anchor", index));
  EXPECT_EQ(static_cast<TIDObject*>(ids.GetObject(index))->YPosition(), 321);
  // A named model object is replaced but not freed (the model owns it).
  ids.AddObject(u"other", nullptr);
  // element is still intact after being replaced.
  EXPECT_EQ(element.cursor, 0);
  ids.Clear();
  EXPECT_EQ(ids.Count(), 0);
}

// ---- Attributes ---------------------------------------------------------------------------------

TEST(AttributeList, ClassIdTitleAndStyle) {
  const struct {
    UString value;
    UString theClass;
  } classes[] = {
      {u"  B   a ", u"a.b"},
      {u"Foo", u"foo"},
      {u"zeta alpha mid", u"alpha.mid.zeta"},
  };
  for (const auto& c : classes) {
    TAttributeList list;
    // The class is lower-cased, split on whitespace, sorted and joined with dots: "zeta alpha mid"
    // becomes "alpha.mid.zeta".
    list.Add(new TAttribute(ClassSy, 0, u"class", c.value, 1252));
    EXPECT_EQ(list.GetTheClass(), c.theClass) << UStringToUtf8(c.value);
  }

  TAttributeList list;
  EXPECT_EQ(list.GetTheClass(), u"");
  EXPECT_EQ(list.GetTheStyle(), nullptr);
  list.Add(new TAttribute(IDSy, 0, u"ID", u"Top", 1252));
  list.Add(new TAttribute(TitleSy, 0, u"title", u"Ein Titel", 1252));
  list.Add(new TAttribute(StyleSy, 0, u"style", u"COLOR: red; float: left", 1252));
  list.Add(new TAttribute(WidthSy, 50, u"width", u"50", 1252));
  list.Add(new TAttribute(WidthSy, 60, u"width", u"60", 1252));
  // The id is lower-cased; the title keeps its case.
  EXPECT_EQ(list.GetTheID(), u"top");
  EXPECT_EQ(list.GetTheTitle(), u"Ein Titel");
  TAttribute* t = nullptr;
  // Find returns the first matching attribute, 50 rather than 60. On a miss it leaves the out
  // parameter as it was.
  ASSERT_TRUE(list.Find(WidthSy, t));
  EXPECT_EQ(t->Value, 50);
  TAttribute* untouched = t;
  EXPECT_FALSE(list.Find(HeightSy, untouched));
  EXPECT_EQ(untouched, t);

  TProperties* style = list.GetTheStyle();
  ASSERT_NE(style, nullptr);
  AlignmentType align = ANone;
  // The style attribute is parsed into properties, and "float: left" reads back as ALeft.
  EXPECT_TRUE(style->GetFloat(align));
  EXPECT_EQ(align, ALeft);
  EXPECT_NE(list.GetTheStyle(), nullptr);

  std::unique_ptr<TStringList> lines = list.CreateStringList();
  // One Name=Value line per attribute, ending in CRLF, in insertion order with the original
  // spelling and duplicates kept.
  EXPECT_EQ(lines->GetText(),
            u"ID=Top\r\ntitle=Ein Titel\r\nstyle=COLOR: red; float: left\r\nwidth=50\r\nwidth=60\r\n");

  // The id is cached until the list is cleared.
  list.Items(0)->Name = u"Changed";
  EXPECT_EQ(list.GetTheID(), u"top");
  list.Clear();
  list.Add(new TAttribute(IDSy, 0, u"id", u"Neu", 1252));
  EXPECT_EQ(list.GetTheID(), u"neu");
}

// ---- Text buffers -------------------------------------------------------------------------------

TEST(TextBuffers, GrowPastTheirFirstReserveAndKeepIndices) {
  TCharCollection chars;
  // 420 characters, each with its own source index 1000 + i. Concat appends the tail's index 7
  // with its character.
  for (int i = 0; i < 420; ++i) chars.Add(static_cast<char16_t>(u'a' + i % 26), 1000 + i);
  TCharCollection tail;
  tail.Add(u'X', 7);
  chars.Concat(tail);
  ASSERT_EQ(chars.Size(), 421);
  EXPECT_EQ(chars.AsString().substr(0, 3), u"abc");
  EXPECT_EQ(chars.AsString().back(), u'X');
  EXPECT_EQ(chars.Index(419), 1419);
  EXPECT_EQ(chars.Index(420), 7);

  TokenObj token;
  EXPECT_EQ(token.S(), u"");
  token.AddString(chars, 1252);
  token.AddString(TCharCollection(), 1252);
  token.AddUnicodeChar(u'!', 9);
  // 421 characters, nothing from the empty collection, plus the one character: 422.
  EXPECT_EQ(token.Leng, 422);
  EXPECT_EQ(token.S().size(), 422u);
  // Character 419 is 'a' + 419 % 26 = 'a' + 3 = 'd'.
  EXPECT_EQ(token.S().substr(419), u"dX!");
  EXPECT_EQ(token.I[420], 7);
  EXPECT_EQ(token.I[421], 9);
  token.Clear();
  EXPECT_EQ(token.S(), u"");
  token.AddUnicodeChar(u'z', 1);
  EXPECT_EQ(token.S(), u"z");

  chars.Clear();
  EXPECT_EQ(chars.Size(), 0);
  EXPECT_EQ(chars.AsString(), u"");
  chars.Add(u'q', 3);
  EXPECT_EQ(chars.AsString(), u"q");
}

// ---- Links --------------------------------------------------------------------------------------

class LinkRun : public TFontObjBase {
 public:
  // Each run gets its own copy of the target, so SetLast can only reach runs through the list,
  // matching by ID.
  explicit LinkRun(const TUrlTarget& Link) {
    UrlTarget = std::make_unique<TUrlTarget>();
    UrlTarget->Copy(Link);
  }
};

TEST(UrlTarget, AssignCopyClearAndSetLast) {
  TAttributeList attrs;
  attrs.Add(new TAttribute(HrefSy, 0, u"href", u"a.htm", 1252));
  TUrlTarget first, second;
  // Assign sets the start and leaves the last at -1. Attr is built from the attribute list, and
  // each new target gets a higher ID.
  first.Assign(u"a.htm", u"_blank", attrs, 5);
  second.Assign(u"b.htm", u"", attrs, 20);
  EXPECT_EQ(first.GetStart(), 5);
  EXPECT_EQ(first.GetLast(), -1);
  EXPECT_EQ(first.Attr, u"href=a.htm\r\n");
  EXPECT_GE(first.ID, 10);
  EXPECT_GT(second.ID, first.ID);

  TList links;  // font runs of links in document order
  LinkRun r1(first), r2(first), r3(second), r4(second);
  for (LinkRun* r : {&r1, &r2, &r3, &r4}) links.Add(r);
  // Sets the last on the target and on the runs from the end of the list that share its ID. Here
  // that is r4 and r3; r2 carries the other ID.
  second.SetLast(links, 30);
  EXPECT_EQ(second.GetLast(), 30);
  EXPECT_EQ(r4.UrlTarget->GetLast(), 30);
  EXPECT_EQ(r3.UrlTarget->GetLast(), 30);
  EXPECT_EQ(r2.UrlTarget->GetLast(), -1);

  // The last run belongs to another link: only the target itself changes.
  first.SetLast(links, 12);
  EXPECT_EQ(first.GetLast(), 12);
  // r1 and r2 carry first's ID, but they are not at the end of the list.
  EXPECT_EQ(r1.UrlTarget->GetLast(), -1);
  EXPECT_EQ(r2.UrlTarget->GetLast(), -1);

  TUrlTarget copy;
  // Copy takes URL, Target, Attr, ID, start and last. Clear then empties the strings, zeroes ID
  // and TabIndex, and sets start and last to -1.
  copy.Copy(first);
  copy.TabIndex = 3;
  EXPECT_EQ(copy.URL, u"a.htm");
  EXPECT_EQ(copy.Target, u"_blank");
  EXPECT_EQ(copy.ID, first.ID);
  EXPECT_EQ(copy.GetStart(), 5);
  EXPECT_EQ(copy.GetLast(), 12);
  copy.Clear();
  EXPECT_EQ(copy.URL + copy.Target + copy.Attr, u"");
  EXPECT_EQ(copy.ID + copy.TabIndex, 0);
  EXPECT_EQ(copy.GetStart(), -1);
  EXPECT_EQ(copy.GetLast(), -1);
}

// ---- Objects in text ----------------------------------------------------------------------------

class Picture : public TFloatingObj {
 public:
  // The empty DrawLogic makes the class concrete. CopyFrom exposes CreateCopy to the test.
  void DrawLogic(TSectionList*, QPainter*, TFontObjBase*, int, int) override {}
  void CopyFrom(const Picture& T) { CreateCopy(T); }
};

// Parses the CSS text into properties and applies them to the object.
void Styled(Picture& P, const UString& Css) {
  TProperties prop;
  ParseStyleAttribute(Css, prop);
  P.ProcessProperties(prop);
}

TEST(FloatingObj, CssFloatsAndSpacing) {
  Picture plain;
  Styled(plain, u"float: right");
  EXPECT_EQ(plain.HorzAlign, ARight);
  // Floating with no hspace given puts 3 pixels on each side.
  EXPECT_EQ(plain.HSpaceL, 3);
  EXPECT_EQ(plain.HSpaceR, 3);

  Picture hspace;  // hspace attribute given
  hspace.HSpaceL = hspace.HSpaceR = 7;
  Styled(hspace, u"float: left");
  EXPECT_EQ(hspace.HorzAlign, ALeft);
  EXPECT_EQ(hspace.HSpaceL, 7);
  EXPECT_EQ(hspace.HSpaceR, 7);

  Picture margins;
  // margin-left: 0 replaces only the left side; the right keeps the default 3. margin-top sets
  // VSpaceT.
  Styled(margins, u"float: left; margin-left: 0; margin-top: 4px; vertical-align: middle");
  EXPECT_EQ(margins.HSpaceL, 0);
  EXPECT_EQ(margins.HSpaceR, 3);
  EXPECT_EQ(margins.VSpaceT, 4);
  EXPECT_EQ(margins.VertAlign, AMiddle);

  Picture bordered;
  bordered.BorderSize = 2;
  Styled(bordered, u"border: 5px solid red; margin: 1px");
  // The 5px border plus the 1px margin gives 6. A CSS border sets NoBorder and clears BorderSize
  // from 2 to 0, and without a float HorzAlign stays ANone.
  EXPECT_EQ(bordered.HSpaceL, 6);
  EXPECT_EQ(bordered.VSpaceB, 6);
  EXPECT_TRUE(bordered.NoBorder);
  EXPECT_EQ(bordered.BorderSize, 0);
  EXPECT_EQ(bordered.HorzAlign, ANone);
}

TEST(FloatingObj, CssSizes) {
  const struct {
    UString css;
    int width, height;
    bool percentWidth, percentHeight;
  } cases[] = {
      {u"width: 50%", 50, 0, true, false},
      {u"width: auto; height: 25%", -1, 25, false, true},
      {u"width: 120px; height: 30px", 120, 30, false, false},
      {u"color: red", 0, 0, false, false},
  };
  for (const auto& c : cases) {
    Picture p;
    // Reset before each case, so a true PercentHeight can only come from the CSS.
    p.PercentHeight = false;
    Styled(p, c.css);
    EXPECT_EQ(p.SpecWidth, c.width) << UStringToUtf8(c.css);
    EXPECT_EQ(p.SpecHeight, c.height) << UStringToUtf8(c.css);
    EXPECT_EQ(p.PercentWidth, c.percentWidth) << UStringToUtf8(c.css);
    EXPECT_EQ(p.PercentHeight, c.percentHeight) << UStringToUtf8(c.css);
  }
  Picture wasPercent;
  wasPercent.PercentWidth = true;
  // A pixel width clears an earlier percent flag.
  Styled(wasPercent, u"width: 80px");
  EXPECT_FALSE(wasPercent.PercentWidth);
}

TEST(FloatingObj, AltTextAndPrintingCopy) {
  Picture p;
  // Trailing CR/LF are dropped. FAlt keeps the text encoded in the given code page: one byte for
  // the umlaut under 1252, two under 65001 (UTF-8).
  p.SetAlt(1252, U8("Brücke\r\n\r\n"));
  EXPECT_EQ(p.GetAltW(), U8("Brücke"));
  EXPECT_EQ(p.FAlt, "Br\xFC" "cke");
  p.SetAlt(65001, U8("Brücke\n"));
  EXPECT_EQ(p.FAlt, "Br\xC3\xBC" "cke");

  p.ImageWidth = 10;
  p.HorzAlign = ALeft;
  p.HSpaceR = 4;
  p.Pos = 9;
  p.ImageTitle = u"not copied";
  p.SpecWidth = 33;
  Picture copy;
  // The copy takes alt, size, alignment, spacing and position, but not ImageTitle or SpecWidth.
  copy.CopyFrom(p);
  EXPECT_EQ(copy.GetAltW(), p.GetAltW());
  EXPECT_EQ(copy.ImageWidth, 10);
  EXPECT_EQ(copy.HorzAlign, ALeft);
  EXPECT_EQ(copy.HSpaceR, 4);
  EXPECT_EQ(copy.Pos, 9);
  EXPECT_EQ(copy.ImageTitle, u"");
  EXPECT_EQ(copy.SpecWidth, 0);
}

}  // namespace
