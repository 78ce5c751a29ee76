// Every SVG file of the shared test material loads, writes back and loads again to the same tree.
#include <gtest/gtest.h>

#include <filesystem>

#include "svg/document/vqsvgxmlutils.h"

namespace {

// Walks both trees in step. At each node it compares type, name, namespace, value and the
// attributes by position, then recurses into the children. `where` grows by one child name per
// level, so a failure names its path, such as "file.svg/g/rect". The ASSERTs on the two counts end
// this branch before it indexes past the shorter list.
void ExpectSameTree(const TSVGXMLNode* a, const TSVGXMLNode* b, const std::string& where) {
  ASSERT_EQ(a->NodeType(), b->NodeType()) << where;
  EXPECT_EQ(a->NodeName(), b->NodeName()) << where;
  EXPECT_EQ(a->NamespaceURI(), b->NamespaceURI()) << where;
  EXPECT_EQ(a->NodeValue(), b->NodeValue()) << where;
  ASSERT_EQ(a->Attributes().size(), b->Attributes().size()) << where;
  for (std::size_t i = 0; i < a->Attributes().size(); ++i) {
    EXPECT_EQ(a->Attributes()[i].Name, b->Attributes()[i].Name) << where;
    EXPECT_EQ(a->Attributes()[i].NamespaceURI, b->Attributes()[i].NamespaceURI) << where;
    EXPECT_EQ(a->Attributes()[i].Value, b->Attributes()[i].Value) << where;
  }
  ASSERT_EQ(a->ChildCount(), b->ChildCount()) << where;
  for (int i = 0; i < a->ChildCount(); ++i)
    ExpectSameTree(a->Child(i), b->Child(i), where + "/" + UStringToUtf8(a->Child(i)->NodeName()));
}

}  // namespace

TEST(SVGXmlFiles, LoadWriteAndReloadGiveTheSameTree) {
  // The material's root comes from the QVT_TESTDATA macro. Without an svg folder below it, the
  // test is skipped rather than failed.
  const std::filesystem::path dir = std::filesystem::path(QVT_TESTDATA) / "svg";
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no test material";
  int files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (entry.path().extension() != ".svg") continue;
    ++files;
    const std::string name = entry.path().string();
    xmldom::TXMLDocument first;
    // With ProhibitDTD off, files that carry a document type declaration still load.
    first.ProhibitDTD = false;
    ASSERT_NO_THROW(first.LoadFromFile(Utf8ToUString(name))) << name;
    ASSERT_NE(first.DocumentElement(), nullptr) << name;
    EXPECT_EQ(first.DocumentElement()->LocalName(), u"svg") << name;
    for (bool indent : {false, true}) {
      xmldom::TXMLDocument second;
      second.ProhibitDTD = false;
      // Keeps the text nodes the writer puts out, so the second tree holds whatever the saved text
      // contains.
      second.PreserveWhiteSpace = true;
      ASSERT_NO_THROW(second.LoadFromText(first.SaveToText(indent))) << name;
      if (indent) {
        // Indenting adds white-space text only between elements: compare the written forms.
        EXPECT_EQ(second.SaveToText(true), first.SaveToText(true)) << name;
      } else {
        // Unindented output must read back as exactly the same tree, node for node.
        ExpectSameTree(first.DocumentElement(), second.DocumentElement(), name);
      }
    }
  }
  // Fails when the folder holds no .svg file, where every other check would pass without running.
  EXPECT_GT(files, 0);
}
