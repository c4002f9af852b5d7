#pragma once

#include "framework/filesystem/paths/uniquefilename.h"

namespace Quelmarsh
{

class FNFileSystem;
class FNPath;

// Answers the unique-name rule for a native path: a candidate is the path with that
// name, asked with the folder test when the path is a folder or package and with the
// item test otherwise; it fits while folder and name stay under 1024 characters.
class UniqueFilenameHelper : public IUniqueFilenameClient
{
public:
    // Neither is owned.
    UniqueFilenameHelper(FNPath* path, FNFileSystem* fileSystem) : path(path), fileSystem(fileSystem) {}

    bool exists(const String& base, const String& extension) override;
    bool fits(const String& base, const String& extension) override;

private:
    FNPath* path;
    FNFileSystem* fileSystem;
};

} // namespace Quelmarsh
