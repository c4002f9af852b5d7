#pragma once

#include "base/ftypes.h"

namespace Quelmarsh
{

class FFileType;

namespace QmMedia
{

// The two kinds of content pack; both are resource files, told apart by extension.
FFileType& qyxSoundArchiveType();
FFileType& vexmereArchiveType();

// The content detectors: each answers its own type for the first bytes of a resource
// file (the header line, read up to the first zero byte), else null.
FFileType* detectQyxSoundArchive(unsigned char* bytes, int count);
FFileType* detectVexmereArchive(unsigned char* bytes, int count);
FFileType* detectZrbArchive(unsigned char* bytes, int count);

// Registers the pack types, the ZRB type, their detectors and the handlers that open
// them as file systems; the first call does the work, later ones nothing. The
// server calls it while it starts, and so does the "ContentPack" start-up procedure.
bool registerArchiveFileTypes();

} // namespace QmMedia
} // namespace Quelmarsh
