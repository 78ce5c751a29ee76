// Loading and saving an XML document directly from and to a file.
#pragma once

#include "base/qvtxml.h"
#include "platform/ustring.h"

// Creates the file (an existing one is replaced) and writes the document into it with its
// XML declaration, through a write-behind cache. The writer's result; False when the file
// cannot be created or the data cannot be written completely.
bool XMLToFile(TQVTXML& obXML, const UString& sFilename, const TQVTXMLWriteNodeCallback& pfWriteNode = nullptr,
               void* pfWriteNodeData = nullptr, int iWriteNodeCount = 0);

// Reads the document from the file (opened read-only, shared). The reader's result; False
// when the file cannot be opened.
bool XMLFromFile(TQVTXML& obXML, const UString& sFilename, const TQVTXMLReadblockCallback& pfReadblock = nullptr,
                 void* pfReadblockData = nullptr, int iReadblockCount = 0);
