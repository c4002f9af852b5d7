#pragma once

#include "base/ftypes.h"

namespace Quelmarsh::QmMedia
{
class IAttributes;
}

namespace Quelmarsh::QmMedia::MediaService
{

class MediaBaseWriter;
class MediaUrl;

// A scan that rebuilds the medium of a stored row gives only what the file holds; the
// catalogue alone knows the rest (ratings and the other edits, user attributes, the
// scan-state letters of folders), since the media modules need not write edits into
// files. So a rebuild takes every value the rebuilt medium has, and what the disk
// tells of every file even when the medium lacks it; every other column keeps its
// stored value.

// The columns a rebuild takes from the rebuilt medium alone, an absent value making
// them NULL: "FilePath", "FileName", "FileType", "FileDCreated", "FileDModified",
// "FileSize" and "FileWriteProtect" (absent when the file is writable).
bool isTakenFromFile(const char8* attributeId);

// Sets every non-NULL value of the URL's stored row into the set, each with its flags;
// nothing when no row is stored. On the writer thread.
void readStoredRow(MediaBaseWriter* writer, const MediaUrl& url, IAttributes* row);

// Rewrites the URL's stored row from the rebuilt set by the rule above; the set itself
// is left as it is. A URL without row changes nothing.
void rewriteRebuiltRow(MediaBaseWriter* writer, const MediaUrl& url, IAttributes* rebuilt);

} // namespace Quelmarsh::QmMedia::MediaService
