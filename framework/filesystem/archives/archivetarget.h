#pragma once

namespace Quelmarsh
{

class FFileSystem;
class FPath;

// Where a path inside an archive leads: the archive's file system (opened on demand,
// one reference held) and the path inside it. For any other path isArchive is false.
class ArchiveTarget
{
public:
    explicit ArchiveTarget(FPath* path);
    ~ArchiveTarget();
    ArchiveTarget(const ArchiveTarget&) = delete;
    ArchiveTarget& operator=(const ArchiveTarget&) = delete;

    bool isArchive() const { return archive; }
    // Both the file system and the inner path are there.
    bool isResolved() const { return system && inner; }
    FFileSystem* fileSystem() const { return system; }
    FPath* innerPath() const { return inner; }

private:
    bool archive = false;
    FFileSystem* system = nullptr;
    FPath* inner = nullptr;
};

} // namespace Quelmarsh
