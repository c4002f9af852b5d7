#pragma once

#include "base/funknown.h"

namespace Quelmarsh
{

class CmArray;
class FPath;
class String;

namespace QmMedia
{

class ArchiveInfo;

// Adds one generated entry to a content pack while the pack is written: given the
// pack's description, the paths that went into the pack and the pack's metadata
// context, it fills the entry's text, its path inside the pack and whether the
// entry is stored without the compression engine. False: the builder has nothing.
class IMetadataBuilder : public FUnknown
{
public:
    static constexpr FUID iid{0xC6D64070, 0xB2D941FB, 0x9C665677, 0x1EEA917B};

    virtual bool build(ArchiveInfo* description, CmArray* acceptedPaths, FUnknown* context,
                       String& content /*OUT*/, FPath& entryPath /*OUT*/, bool& keepRaw /*OUT*/) = 0;

protected:
    ~IMetadataBuilder() = default;
};

} // namespace QmMedia
} // namespace Quelmarsh
