/*
 * Saves and loads a TQVTXML document through a file stream. XMLToFile hands the writer a cache
 * stream that wraps the new file, and XMLFromFile hands the reader the file opened read-only and
 * shared. A stream error while opening gives False rather than leaving the function.
 */
#include "base/qvtxmlfile.h"

#include <memory>

#include "base/qvtcachestream.h"
#include "platform/streams.h"

bool XMLToFile(TQVTXML& obXML, const UString& sFilename, const TQVTXMLWriteNodeCallback& pfWriteNode,
               void* pfWriteNodeData, int iWriteNodeCount) {
  std::unique_ptr<TFileStream> file;
  try {
    file = std::make_unique<TFileStream>(sFilename, fmCreate);
  } catch (const EStreamError&) {
    return false;
  }
  bool result = false;
  {
    // The cache lives only in this block; file still owns the stream it writes into.
    QVTCacheStream cache(file.get());
    try {
      result = obXML.XMLToStream(&cache, true, pfWriteNode, pfWriteNodeData, iWriteNodeCount);
      // The last piece is passed on here, where a full disk can still be reported.
      cache.Flush();
    } catch (const EStreamError&) {
      // A write error, including one raised by Flush, gives False even after XMLToStream returned
      // True.
      result = false;
    }
  }
  return result;
}

bool XMLFromFile(TQVTXML& obXML, const UString& sFilename, const TQVTXMLReadblockCallback& pfReadblock,
                 void* pfReadblockData, int iReadblockCount) {
  std::unique_ptr<TFileStream> file;
  try {
    file = std::make_unique<TFileStream>(sFilename, fmOpenRead | fmShareDenyNone);
  } catch (const EStreamError&) {
    return false;
  }
  return obXML.XMLFromStream(file.get(), pfReadblock, pfReadblockData, iReadblockCount);
}
