#pragma once

#include "base/fstring.h"

namespace Quelmarsh::QmMedia
{
struct LibraryImportRecord;
}

namespace Quelmarsh::QmMedia::MediaService
{

// The code page of a library's texts by its protocol: "qyxsound" UTF-8 (65001),
// "vexmere" Windows Latin 1 (1252), "archive" ASCII (20127), anything else 0.
uint32 contentCodePage(const char8* protocol);

// The log line of one library's import: name, content root, library path, then the
// detail text (when there is one) and the status.
String contentImportLine(const LibraryImportRecord& library, const String& detail, const String& status);

} // namespace Quelmarsh::QmMedia::MediaService
