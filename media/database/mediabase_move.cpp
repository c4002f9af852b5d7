#include "base/funknownimpl.h"
#include "framework/filesystem/paths/fnpath.h"
#include "media/database/mediabase.h"
#include "media/database/nativemediumpath.h"
#include "media/model/imediareceiver.h"
#include "media/model/imedium.h"
#include "media/model/itlist.h"
#include "media/model/listadapter.h"
#include "media/model/scanrequest.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace Quelmarsh::QmMedia::MediaService
{

namespace
{

// Keeps every medium a lookup hands over, in one block (no block limit).
class KeepingReceiver final : public FUnknownImpl::ImplementsImpl<IMediaReceiver>
{
public:
    void onResult(ITList<IMedium>* results) override
    {
        IPtr<ITList<IMedium>> block = owned(results);
        if (!block) return;
        std::lock_guard guard(mutex);
        for (int32 i = 0; i < block->size(); ++i)
            if (IMedium* medium = block->at(i)) media.push_back(IPtr<IMedium>(medium));
    }
    void cancel() override { canceled = true; }
    void resume() override { canceled = false; }
    void addPendingWork() override {}
    void removePendingWork() override {}
    bool isCanceled() override { return canceled; }
    bool isFull() override { return false; }
    bool hasPendingWork() override { return false; }
    int32 getMaxBlockSize() override { return -1; }
    int32 getCreationTime() override { return 0; }
    uint64 getOwnerId() override { return 0; }

    std::vector<IPtr<IMedium>> take()
    {
        std::lock_guard guard(mutex);
        return std::move(media);
    }

private:
    std::mutex mutex;
    std::vector<IPtr<IMedium>> media;
    std::atomic<bool> canceled{false};
};

std::string withoutTrailingSlash(std::string text)
{
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

// The medium's path moved from below the source to below the target; null when it
// does not lie below the source.
IPtr<FNPath> rebased(IMedium* medium, const std::string& source, const std::string& target)
{
    IPtr<FNPath> path = nativeMediumPath(medium);
    if (!path) return nullptr;
    const std::string text = withoutTrailingSlash(path->toUtf8String());
    const std::string prefix = source == "/" ? source : source + "/";
    if (text.compare(0, prefix.size(), prefix) != 0) return nullptr;
    const std::string moved = (target == "/" ? std::string() : target) + "/" + text.substr(prefix.size());
    return owned(path->isFolder() ? FNPath::newFolderFromUtf8(moved) : FNPath::newFromUtf8(moved));
}

// Gives the medium its new "FilePath" (and a proxy its own path too).
bool setPathOf(IMedium* medium, FPath* path)
{
    if (IPtr<IProxyMedium> proxy = owned(queryInterfaceOf<IProxyMedium>(medium)))
    {
        proxy->setPath(path->asInterface());
        return getMediumPath(medium) != nullptr;
    }
    return setMediumFilePath(medium, path->asInterface());
}

// Every stored medium below the path, read in full from the database.
std::vector<IPtr<IMedium>> mediaBelow(MediaDataBase& database, FPath* path)
{
    auto receiver = owned(new KeepingReceiver);
    auto paths = owned(new ListAdapter<IPath>);
    paths->addItem(path->asInterface());
    ScanRequest request;
    request.receiver = static_cast<IMediaReceiver*>(receiver.get());
    request.pathList = paths.get();
    request.rootSearch = 0;
    request.deep = 1;
    database.lookupChilds(request);
    return receiver->take();
}

} // namespace

int32 MediaBase::move(FPath* source, FPath* target, bool report)
{
    if (!source || !target) return 1;
    Base::Thread::FReadGuard guard(lock);
    MediaDataBase* from = selectDatabase(source);
    MediaDataBase* to = selectDatabase(target);
    if (!from) return 1;
    if (from == to) return from->moveMedia(source, target, report);
    if (!to) return 1;
    return moveAcross(from, to, source, target, report);
}

// The rows go over with their paths rebased, so that what lay below the moved folder
// still lies below it in the target database; only then are they removed here.
int32 MediaBase::moveAcross(MediaDataBase* from, MediaDataBase* to, FPath* source, FPath* target, bool report)
{
    IPtr<IMedium> own = owned(from->lookupMedium(source));
    const int32 expected = from->countMedia(source, 0);
    std::vector<IPtr<IMedium>> below =
        expected > 0 ? mediaBelow(*from, source) : std::vector<IPtr<IMedium>>();
    // Rows that could not all be read stay where they are: removing them would lose
    // the ones the target never got.
    if (expected < 0 || static_cast<int32>(below.size()) != expected) return 1;
    if (!own && below.empty()) return 0;

    const std::string sourceText = withoutTrailingSlash(source->toUtf8String());
    const std::string targetText = withoutTrailingSlash(target->toUtf8String());
    std::vector<IPtr<IMedium>> moved;
    if (own)
    {
        IPtr<FPath> targetCopy = owned(target->clone());
        if (!setPathOf(own, targetCopy)) return 1;
        moved.push_back(own);
    }
    for (IPtr<IMedium>& medium : below)
    {
        IPtr<FNPath> path = rebased(medium, sourceText, targetText);
        if (!path || !setPathOf(medium, path)) return 1;
        moved.push_back(medium);
    }

    int32 result = 0;
    for (const IPtr<IMedium>& medium : moved)
        if (to->insertMedium(medium, report) != 0) result = 1;
    if (from->removeMedia(source, false) != 0) return 1;
    return result;
}

} // namespace Quelmarsh::QmMedia::MediaService
