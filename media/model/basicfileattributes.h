#pragma once

namespace Quelmarsh
{
class FPath;
}

namespace Quelmarsh::QmMedia
{

class IAttributes;

// Fills what the disk tells of a file or folder medium: "FilePath" (a copy of the
// path), "FileName", "FileType" unless the set has one, and, when the file's
// information can be read, "FileWriteProtect" (1, or removed when writable),
// "FileDCreated", "FileDModified" and "FileSize". Inside an archive nothing is
// writable. A null set or path is left alone.
void setBasicFileAttributes(FPath* path, IAttributes* attributes);

// A file is readable when it opens for reading; any other kind of path counts as
// readable untested. False for null.
bool isReadablePath(FPath* path);

} // namespace Quelmarsh::QmMedia
