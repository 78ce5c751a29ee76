/*
 * Checks how TSVGStyle reads declaration text and XML attributes, which known properties it
 * reports reading, and how it copies to and from other styles and string lists. AddStyle merges
 * into the stored values, whereas SetStyle and LoadFromXML replace them, as the value counts and
 * the vanished keys show.
 */
#include "svg/document/vqsvgstyle.h"

#include <gtest/gtest.h>

TEST(SVGStyle, DeclarationsText) {
  TSVGStyle style;
  int changes = 0;
  // Counting OnChange calls shows how many updates one AddStyle call fires.
  style.OnChange = [&](TObject*) { ++changes; };
  const TSVGStyleProperties named =
      style.AddStyle(u" fill : red ; /* note */ stroke-width:2;;font-family: \"A!b\" ; color:blue ! Important; :x; odd");
  EXPECT_EQ(changes, 1);  // one update for the whole text
  EXPECT_EQ(style.GetStyleProp(ipFill), u"red");
  EXPECT_EQ(style.GetStyleProp(ipStrokeWidth), u"2");
  EXPECT_EQ(style.GetStyleProp(ipFontFamily), u"\"A!b\"");
  // '! Important', with a blank and in mixed case, is stripped from the value and recorded as the
  // style's important flag.
  EXPECT_EQ(style.GetStyleProp(ipColor), u"blue");
  EXPECT_TRUE(style.GetImportant());
  // The ':x' declaration has no name and is dropped, while 'odd', which has no colon, is kept as a
  // key.
  EXPECT_FALSE(style.StyleValues().ContainsKey(u""));
  EXPECT_TRUE(style.StyleValues().ContainsKey(u"odd"));
  // The set holds one entry per declaration kept; the one naming no known property adds ipNone.
  EXPECT_EQ(named, SVGStyleProperties({ipFill, ipStrokeWidth, ipFontFamily, ipColor, ipNone}));

  // Later values replace earlier ones; the important mark stays once set.
  style.AddStyle(u"fill:green");
  EXPECT_EQ(style.GetStyleProp(ipFill), u"green");
  EXPECT_TRUE(style.GetImportant());
  // Blank text names no property, so the returned set is empty.
  EXPECT_TRUE(style.AddStyle(u"   ").none());
  style.SetStyle(u"opacity:0.5");
  // SetStyle drops all earlier values, so only opacity is left, and StylesToString writes each as
  // name=value.
  EXPECT_EQ(style.StyleValues().Count(), 1);
  EXPECT_EQ(style.StylesToString(), u"opacity=0.5");

  TSVGStyle rule(u"rect.a", u"fill:red");
  EXPECT_EQ(rule.ToString(), u"rect.a { fill=red }");
  EXPECT_FALSE(rule.GetImportant());
}

TEST(SVGStyle, AttributesAndCopies) {
  xmldom::TXMLDocument xml;
  xml.LoadFromText(u"<svg xmlns:xlink='http://www.w3.org/1999/xlink'>"
                   u"<path id='p' d='M0 0' fill='#ff0000' marker='url(#m)' xlink:href='#x' stroke-width='2'/></svg>");
  TSVGStyle own;
  own.AddStyle(u"stale:1");
  // LoadFromXML discards the earlier 'stale' value; marker is not kept, xlink:href is, and the
  // returned set lists ipNone beside fill and stroke-width.
  const TSVGStyleProperties named = own.LoadFromXML(xml.DocumentElement()->Child(0));
  EXPECT_FALSE(own.StyleValues().ContainsKey(u"stale"));
  EXPECT_FALSE(own.StyleValues().ContainsKey(u"marker"));
  UString v;
  EXPECT_TRUE(own.StyleValues().TryGetValue(u"xlink:href", v));
  EXPECT_EQ(v, u"#x");
  EXPECT_EQ(own.GetStyleProp(ipFill), u"#ff0000");
  EXPECT_EQ(named, SVGStyleProperties({ipNone, ipFill, ipStrokeWidth}));

  TSVGStyle copy;
  copy.SetEnabled(false);
  own.SetName(u"sel");
  // Assign copies the name, the enabled flag and all values from another style.
  copy.Assign(&own);
  EXPECT_EQ(copy.GetName(), u"sel");
  EXPECT_FALSE(copy.GetEnabled());
  EXPECT_EQ(copy.StyleValues().Count(), own.StyleValues().Count());

  TStringList lines;
  own.AssignTo(&lines);
  EXPECT_EQ(lines.Count(), own.StyleValues().Count());
  TSVGStyle fromLines;
  fromLines.Assign(&lines);
  EXPECT_EQ(fromLines.GetStyleProp(ipStrokeWidth), u"2");
  TSVGStyle other;
  // Assign accepts a style or a TStringList but throws for the value collection of another style.
  EXPECT_THROW(other.Assign(&own.StyleValues()), Exception);
}
