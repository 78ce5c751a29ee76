// The non-visual component that owns one SVG document, loads it from a file or from text lines,
// and tells the controls that show it about every change.
#pragma once

#include <memory>
#include <vector>

#include "platform/classes.h"
#include "svg/document/vqsvgdocument.h"

class TVQSVGDocument : public TObject {
 public:
  TVQSVGDocument();
  // Every viewer lets go of the component first.
  ~TVQSVGDocument() override;
  TVQSVGDocument(const TVQSVGDocument&) = delete;
  TVQSVGDocument& operator=(const TVQSVGDocument&) = delete;

  // The owned document; rendering defaults, DPI, options and document events live there.
  TSVGDocument* SVG() const { return FSVG.get(); }

  const UString& GetFilename() const { return FFilename; }
  // Empties Lines and loads the file (raises when it cannot be read; the document is then empty).
  void SetFilename(const UString& value);
  // Any change of the lines empties Filename and loads the lines.
  TStringList* Lines() const { return FLines.get(); }
  void SetLines(const TStringList* value) { FLines->Assign(*value); }
  bool GetEmbedSVGAsBinary() const { return FEmbedSVGAsBinary; }
  void SetEmbedSVGAsBinary(bool value) { FEmbedSVGAsBinary = value; }
  // Clears the document, then loads the lines when there are any.
  void LoadSVGFromStrings(const TStringList* lines);

  // ---- streaming with a form: the binary property "SVGX" holds the document's object stream
  // while EmbedSVGAsBinary is set; Filename and Lines are stored only while it is not.
  bool IsSVGXStored() const { return FEmbedSVGAsBinary; }
  bool IsFilenameStored() const { return !FEmbedSVGAsBinary; }
  bool IsLinesStored() const { return !FEmbedSVGAsBinary; }
  void WriteSVGX(TStream& stream) { FSVG->SaveToBinaryStream(stream); }
  void ReadSVGX(TStream& stream) { FSVG->LoadFromBinaryStream(stream); }
  // After the component's properties were read: a file name loads the file; an embedded document
  // (read already from "SVGX") reports itself loaded.
  virtual void Loaded();

  // The viewers told about changes (not owned).
  void AddViewer(ISVGViewer* viewer);
  void RemoveViewer(ISVGViewer* viewer);
  int ViewerCount() const { return static_cast<int>(FViewers.size()); }

  TNotifyEvent OnChanging;
  TNotifyEvent OnChange;

 protected:
  // The document's change event: OnChanging, every viewer, OnChange.
  virtual void DocumentChanged(TObject* sender);
  virtual void LinesChanged();

 private:
  std::unique_ptr<TSVGDocument> FSVG;
  UString FFilename;
  std::vector<ISVGViewer*> FViewers;
  std::unique_ptr<TStringList> FLines;
  bool FEmbedSVGAsBinary = false;
};

// Moves viewer from the document in `current` to `value`: it leaves the old document's viewer list
// and joins the new one's. False when value is the document already shown.
bool SVGViewerSwitch(ISVGViewer* viewer, TVQSVGDocument*& current, TVQSVGDocument* value);
