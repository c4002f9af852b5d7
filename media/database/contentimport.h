#pragma once

#include "base/funknownimpl.h"
#include "base/iptr.h"
#include "media/model/imediareceiver.h"
#include "media/model/listadapter.h"
#include "media/model/medialist.h"

namespace Quelmarsh
{
class FPath;
}

namespace Quelmarsh::QmMedia
{
class IMedium;
struct ScanRequest;
} // namespace Quelmarsh::QmMedia

namespace Quelmarsh::QmMedia::MediaService
{

// What the import of a content root's documents came to.
enum ImportResult : int32
{
    kImportNotSet = 0,
    kSuccessImportMediaListInsert = 1,
    kSuccessImportInsertSQL = 2,
    kNoMetaDataFile = 3,
    kCountLessThenZero = 4,
    kCountLargerThenOne = 5,
    kCannotPerformUpdate = 6,
    kErrorImportMediaListInsert = 7,
    kErrorImportInsertSQL = 8,
};

// The name of a result code; "ErrorImport" for any code outside the table.
const char8* importResultText(int32 code);

// Collects the media of lookups into one list: every medium of every block, with a
// reference each. It never cancels, is never full and takes blocks of up to 1024.
class MediaListReceiver : public FUnknownImpl::ImplementsImpl<IMediaReceiver>
{
public:
    static constexpr int32 kMaxBlockSize = 1024;

    // Holds a reference to the list.
    explicit MediaListReceiver(ITList<IMedium>* media) : media(media) {}

    void onResult(ITList<IMedium>* results) override;
    void cancel() override {}
    void resume() override {}
    void addPendingWork() override {}
    void removePendingWork() override {}
    bool isCanceled() override { return false; }
    bool isFull() override { return false; }
    bool hasPendingWork() override { return true; }
    int32 getMaxBlockSize() override { return kMaxBlockSize; }
    int32 getCreationTime() override { return 0; }
    uint64 getOwnerId() override { return 0; }

private:
    IPtr<ITList<IMedium>> media;
};

// OUT: request becomes the deep lookup of everything below the path (no root search,
// no filter) for the receiver; it holds references to the receiver and to a list with
// a copy of the path. The caller gives them back with ScanRequest::release.
void makeLookupRequest(ScanRequest& request, FPath* path, IMediaReceiver* receiver);

} // namespace Quelmarsh::QmMedia::MediaService
