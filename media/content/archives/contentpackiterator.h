#pragma once

#include "framework/streams/filearchive/ffilearchiveiterator.h"
#include "media/model/iconfigureinvisible.h"

namespace Quelmarsh::QmMedia
{

// Lists one folder of a content pack. Entries whose names begin with '.' (the
// pack's own ".quelmarsh" folder, system litter) are left out unless the
// show-invisible flag is set through IConfigureInvisible; the flag is off when the
// iterator is made.
class ContentPackIterator : public FFileArchiveIterator, public IConfigureInvisible
{
public:
    QM_DECLARE_CLASS(ContentPackIterator, FFileArchiveIterator)

    ContentPackIterator(FFileArchive* archive, FPath* folder) : FFileArchiveIterator(archive, folder) {}

    // Lists on from the same place with the same show-invisible flag.
    ContentPackIterator* clone() const override { return new ContentPackIterator(*this); }

    tresult queryInterface(const FUID& interfaceId, void** object) override;
    uint32 addRef() override { return FFileArchiveIterator::addRef(); }
    uint32 release() override { return FFileArchiveIterator::release(); }

    // The next entry to show; null at the end of the folder.
    FPath* next() override;

    tresult setInvisible(int32 show) override
    {
        showInvisible = show;
        return kResultOk;
    }
    int32 getInvisible() override { return showInvisible; }

private:
    ContentPackIterator(const ContentPackIterator& other)
        : FFileArchiveIterator(other), IConfigureInvisible(other), showInvisible(other.showInvisible)
    {
    }

    int32 showInvisible = 0;
};

} // namespace Quelmarsh::QmMedia
