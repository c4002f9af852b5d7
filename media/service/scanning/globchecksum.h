#pragma once

#include "cm/cmobject.h"

#include <string>

namespace Quelmarsh::QmMedia::MediaService
{

// The last-write checksum of the matching files below one folder, kept for that
// folder's path (UTF-8). Checksums sort by their path bytes, the shorter path first
// when one starts the other; an object of another class never compares equal.
//
// Stored form (little-endian): version u32 1, checksum u64, the path as a u32 length
// that counts a closing NUL, the bytes and the NUL. Restoring refuses another version
// and a path that is missing or longer than the streamer takes.
class GlobChecksum : public CmObject
{
public:
    QM_DECLARE_CM_CLASS(GlobChecksum, CmObject)

    static constexpr uint32 kVersion = 1;

    GlobChecksum() = default;
    GlobChecksum(std::string path, uint64 checksum) : path(std::move(path)), checksum(checksum) {}

    const std::string& getPath() const { return path; }
    uint64 getChecksum() const { return checksum; }

    bool isEqual(const CmObject* other) const override;
    int32 compare(const CmObject* other) const override;
    bool store(FArchive* archive) override;
    bool restore(FArchive* archive) override;
    GlobChecksum* clone() const override { return new GlobChecksum(path, checksum); }

private:
    std::string path;
    uint64 checksum = 0;
};

} // namespace Quelmarsh::QmMedia::MediaService
