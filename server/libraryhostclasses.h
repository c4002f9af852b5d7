#pragma once

#include "media/model/io/pathlistserializer.h"

namespace Quelmarsh::Zentrome
{

// The path-list reader that the server makes for its media-library module. Path
// lists arrive from clients, so only absolute paths are kept: a relative path would
// be taken against whatever folder the server runs in.
class AbsolutePathListReader final : public MediaIO::PathListSerializer
{
public:
    QmMedia::ITList<IPath>* read(const char8* text) override;
};

// Registers with the class factory, once, the classes the media-library module asks
// its host for: a new postfix filter stack and a new AbsolutePathListReader.
void registerLibraryHostClasses();

} // namespace Quelmarsh::Zentrome
