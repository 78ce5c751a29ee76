// Selector tokens, references, embedded images, the XML attribute readers and writers that every
// element uses, long path lines in written files, image placement and render-bitmap sizes.
#pragma once

#include "platform/classes.h"
#include "platform/xmldom/xmldom.h"
#include "svg/document/vqsvgutils.h"
#include "svg/graphics/vqcanvas.h"
#include "svg/graphics/vqgdipimage.h"
#include "svg/graphics/vqsvgtypes.h"

using TSVGXMLNode = xmldom::TXMLNode;

// The SVG 1.1 namespace and the XLink namespace.
extern const UString SVGNamespaceURI;
extern const UString XLinkNamespaceURI;

// Reads the attributes of an XML element for the value readers of vqsvgutils.h.
class TSVGXMLAttributeSource : public IVQSVGAttributeSource {
 public:
  explicit TSVGXMLAttributeSource(const TSVGXMLNode* node) : FNode(node) {}
  bool GetAttributeText(const UString& name, UString& value) const override;

 private:
  const TSVGXMLNode* FNode;
};

// Style properties that inherit by default (used when writing).
extern const TSVGStyleProperties InheritedStyleProperties;

// The largest side of a bitmap that a document is rendered into.
constexpr int MaxRenderBitmapSide = 8096;

// The library's temporary folder ("VQCL_" and a GUID under the user's temporary directory, with a
// trailing delimiter). Made on first use, deleted with its contents when the process ends.
const UString& SVGTempFolder();
// 32 upper-case hexadecimal digits of a fresh random GUID.
UString NewGUIDText();

// ---- Text, references and embedded images ----------------------------------------------------------

UString RemoveCSSComments(const UString& text);
// Raises ESVGException "Invalid selector: %s".
TSVGSelectorTokens TokenizeSelector(const UString& selector);
UString CollapseWhiteSpace(const UString& text);
// "#id", "url(#id)" or "uri(#id)" give the id; anything else comes back unchanged.
UString ExtractReference(const UString& text);
// As ExtractReference, but empty when the text is no reference.
UString ExtractURI(const UString& text);
// The attribute (in the namespace bound to `nsPrefix` on the node, when one is given) through
// ExtractReference; the default when the attribute is absent.
void ReadReference(const TSVGXMLNode* node, const UString& name, const UString& def, UString& result,
                   const UString& nsPrefix = UString());
// Decodes a base64 "data:image/..." URI into the bitmap (a new one when nullptr is passed). Any
// other text leaves the bitmap as it is; an image that cannot be loaded leaves it empty.
// `loaded`, when given, tells whether a picture was read (an empty bitmap is 1 x 1 as well).
TVQGPBitmap* LoadDataURIBitmap(const UString& uri, TVQGPBitmap* bitmap, bool* loaded = nullptr);

// ---- XML readers and writers -------------------------------------------------------------------------

UString ReadAttributeText(const TSVGXMLNode* node, const UString& name);
UString ReadChildText(const TSVGXMLNode* node, const UString& childName, const UString& def);
bool WriteAttribute(TSVGXMLNode* node, const UString& name, const UString& value, bool omit = false,
                    bool removeIfOmitted = false);
bool WriteStringsAttribute(TSVGXMLNode* node, const UString& name, const TStringList* strings, bool omit,
                           bool removeIfOmitted, char16_t delimiter);
bool WriteChildText(TSVGXMLNode* node, const UString& childName, const UString& text, bool omit = false,
                    bool removeIfOmitted = false);
bool WriteStyleProperty(TSVGXMLNode* node, TSVGStyleProperty property, const UString& value,
                        const UString& initial, bool asStyleText, bool inherited, bool omitInitial);
// Splits the path-data lines of written XML that are longer than `width`.
void SplitLongPathLines(TStringList* lines, int width);
// 1-based position of the first match at or after `start` that begins outside double quotes; 0 when none.
int PosOutsideQuotes(const UString& pattern, const UString& text, int start);

// ---- Image placement and bitmap size ------------------------------------------------------------------

void DrawImageWrapped(TVQGPCanvas* canvas, TVQGPImage* image, const TRectF& dest, float opacity,
                      TSVGImageWrapMode mode);
TSizeF RenderBitmapSize(TSVGImageWrapMode mode, float targetWidth, float targetHeight, float contentWidth,
                        float contentHeight, float factor);
// A scale factor of a control or paint job: not above 0 becomes 0.01, 100 or more becomes 100.
float ClampScaleFactor(float value);
