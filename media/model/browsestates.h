#pragma once

#include "base/frwlock.h"
#include "cm/cmarray.h"
#include "cm/cmlinkedlist.h"
#include "cm/cmorderedarray.h"
#include "core/referenceimpl.h"
#include "media/model/listadapter.h"

namespace Quelmarsh
{
class FPath;
class IPath2;
} // namespace Quelmarsh

namespace Quelmarsh::QmMedia::MediaService
{

// True when the path's text is exactly "/".
bool isRootPath(IPath2* path);

// True when the path is an entry of the list or a folder above one (path equality,
// without case).
bool coversListedPath(const CmContainer& list, const FPath* path);

// Which folders the media library shows and scans: never the temporary folder, the
// volumes the system does not display, a never-show path or anything inside a
// never-show folder, nor anything in or below a folder named ".quelmarsh" (exactly);
// hidden items only when they are on the never-hide list or above an entry of it.
// Also the browsable top-level folders of the start-up volume, which stand in for
// "/", and the paths below which an import of content is running.
//
// One reader-writer lock guards the two lists and the pending imports: browse tests
// and import queries read, neverShow, neverHide and setImportPending write. Neither
// reading operation asks for the write lock, which a reader must never do.
class BrowseStates : public Core::ReferenceImpl<Core::IVirtualReference>
{
public:
    // Flags of isBrowsable.
    enum BrowseFlags : int32
    {
        kSkipDiskChecks = 0x1,  // no existence test of files and folders
        kSkipVolumeCheck = 0x2, // no test of the volume's kind
    };

    BrowseStates();

    // Take over the caller's reference; a path equal to one listed is released.
    void neverShow(FPath* path);
    void neverHide(FPath* path);
    // Not done: a copy of the path is noted; done: the equal entry goes.
    void setImportPending(IPath2* path, bool done);
    // False while an import runs at or below the path.
    bool hasNoPendingImport(IPath2* path);
    bool isBrowsable(IPath2* path, int32 flags);
    bool isHidden(FPath* path);
    // False on a removable drive or a compact disc, and for a path that is not native.
    bool supportsScanningPath(IPath2* path);

    // No reference added; fixed for the life of the instance.
    ITList<IPath>* getRootFolders() const { return rootFolders; }
    const CmLinkedList& getVolumes() const { return volumes; }

protected:
    ~BrowseStates() override;

private:
    static void addUnlessListed(CmArray& list, FPath* path);
    bool isOnNeverShowList(const FPath& path) const;
    void collectRootFolders();

    CmArray neverShowPaths;
    CmArray neverHidePaths;
    CmOrderedArray pendingImports;
    Base::Thread::FRwLock listsLock;
    CmLinkedList volumes;
    ListAdapter<IPath>* rootFolders;
};

} // namespace Quelmarsh::QmMedia::MediaService
