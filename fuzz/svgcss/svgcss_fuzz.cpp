// Reads arbitrary text as the style sheet of an SVG document (as if it stood in a <style>
// element) and applies its rules to a small document of groups and shapes with ids and
// classes. A selector the document cannot read is an ESVGException (when the rule is added or
// when it is matched); anything else is a finding.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "svg/document/vqsvgdocument.h"
#include "svg/document/vqsvgshapes.h"
#include "svg/document/vqsvgstructure.h"

namespace {

const char16_t* const kDocument =
    u"<svg xmlns='http://www.w3.org/2000/svg' id='root'>"
    u"<g id='g' class='a b'><rect id='r' class='a' width='10' height='5' style='fill: blue'/>"
    u"<g><circle id='c' class='b c' r='3'/><path id='p' d='M0 0L5 5'/></g></g>"
    u"<svg id='inner'><ellipse id='e' class='a' rx='2' ry='1'/></svg>"
    u"<line id='l' x1='0' y1='0' x2='1' y2='1' fill='red'/></svg>";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool registered = [] {
    RegisterSVGShapeClasses();
    RegisterSVGStructureClasses();
    return true;
  }();
  (void)registered;
  const UString sheet = Utf8ToUString(std::string_view(reinterpret_cast<const char*>(data), size));

  TSVGDocument doc;
  doc.LoadFromText(kDocument);
  try {
    doc.AddStyleSheet(sheet);
    doc.ApplyStyles();
  } catch (const ESVGException&) {
  }
  for (const auto& rule : *doc.Styles()) {
    if (rule.Value == nullptr) __builtin_trap();
  }
  (void)doc.SaveToText();
  return 0;
}
