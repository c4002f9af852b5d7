#pragma once

#include "base/iptr.h"
#include "core/referenceimpl.h"
#include "media/content/manager/contentfilter.h"
#include "server/lurvak/medialibraryinterfaces.h"

namespace Quelmarsh::Zentrome
{

// Tells the media-library module of every content archive the content manager
// registers, exactly as the content manager tells it.
class ArchiveRegistryPropagate final : public Core::ReferenceImpl<QmMedia::IArchiveRegistryPropagate>
{
public:
    // Holds a reference to the module's archive target.
    explicit ArchiveRegistryPropagate(MediaLibrary::IMediaLibraryArchiveTarget* target) : target(target) {}

    bool registerArchive(const char16* path, const char8* guid, const char8* scheme, bool lazy) override
    {
        return target && target->registerArchive(path, guid, scheme, lazy);
    }

private:
    ~ArchiveRegistryPropagate() override = default;

    const IPtr<MediaLibrary::IMediaLibraryArchiveTarget> target;
};

} // namespace Quelmarsh::Zentrome
