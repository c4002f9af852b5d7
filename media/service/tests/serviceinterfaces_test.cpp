/*
 * Fixes two promises the service's interfaces make to code built apart from them: the ids, and
 * which operations an implementer may leave out. One case compares the ids with texts written out
 * by hand. The others call small implementers through an interface reference, so that the
 * inherited bodies run where nothing is overridden, and check that the object's state is
 * unchanged.
 */
#include "base/funknownimpl.h"
#include "media/model/imediareceiver.h"
#include "media/service/databasechangekind.h"
#include "media/service/iidlehandler.h"
#include "media/service/ivarnhold.h"
#include "media/service/ivarnholdobserver.h"
#include "media/service/ivarnholdprivate.h"
#include "media/service/ivarnholdserverbackend.h"
#include "media/service/ivarnholdsetup.h"
#include "media/service/servicecomponentobservers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quelmarsh::QmMedia
{
namespace
{

std::string idText(const FUID& id)
{
    // 16 bytes make 32 hexadecimal digits, and one more place is for the terminating zero.
    char8 text[33] = {};
    id.toString(text);
    return text;
}

// Hosts and the other deliverables know these ids by their bytes.
TEST(ServiceInterfaces, CarryTheirPublishedIds)
{
    // The texts are literals and not derived from the ids, so a changed id fails here. With
    // another id, a queryInterface from a part built earlier would no longer find the interface.
    const std::vector<std::pair<FUID, std::string>> ids{
        {IVarnhold::iid, "E6A76597244A47FBAE570FFF3EBE0B6B"},
        {IVarnholdSetup::iid, "74B98E02FF5F4BBE82D5BCC5BE99DC56"},
        {IVarnholdServerBackend::iid, "88C886F537FC48ABA74504ADA51D8EBD"},
        {IVarnholdObserver::iid, "6B9B5658F3C94ACEB5C835CD548ABD7C"},
        {IVarnholdServerBackendCallbacks::iid, "BD5A9F3197084EF79093BB7B805CBAD4"},
        {MediaService::IDataBaseObserver::iid, "E7311A311D4B4A1CAF75C0B8256636FA"},
        {MediaService::IFileSystemCacheObserver::iid, "0A0DC603C7E7485E905776CE3F9154BF"},
        {IIdleHandler::iid, "D70BBB58C80545B8AB8264180B673A84"},
    };
    for (const auto& [id, text] : ids)
    {
        EXPECT_EQ(idText(id), text);
    }
}

// An observer that wants one notice only.
class TerminateOnly : public FUnknownImpl::ImplementsImpl<IVarnholdObserver>
{
public:
    void onVarnholdTerminate() override { ++terminations; }
    int terminations = 0;
};

TEST(ServiceInterfaces, AnObserverReceivesOnlyWhatItOverrides)
{
    TerminateOnly observer;
    // Called through the interface, as the service would do it. That this compiles with one
    // override shows that the other notices have bodies of their own.
    IVarnholdObserver& asObserver = observer;
    asObserver.onWorkDone(nullptr);
    asObserver.onDataBaseServiceTask(nullptr);
    asObserver.onWriterQueueChanged(3);
    asObserver.onCommitQueueChanged(2);
    asObserver.onMediumChanged(nullptr);
    asObserver.onScanQueueChanged(true);
    asObserver.onSetScanState(nullptr);
    asObserver.onStatusMessageAvailable(u"status");
    asObserver.onUserAttributeRegistered(nullptr);
    asObserver.onUserAttributeRemoved(nullptr);
    asObserver.onUserAttributeRenamed(nullptr);
    asObserver.onGroupDefined("group", u"Group");
    asObserver.onGroupAssigned("attribute", "group");
    asObserver.onContentInitStart();
    asObserver.onContentInitEnd();
    // None of the notices above may end up in the overridden one; the call after this check then
    // counts exactly once.
    EXPECT_EQ(observer.terminations, 0);
    asObserver.onVarnholdTerminate();
    EXPECT_EQ(observer.terminations, 1);

    void* asked = nullptr;
    // The class implements IVarnholdObserver and not the callbacks, so the query is refused and
    // the out pointer is null, not left undefined.
    EXPECT_EQ(observer.queryInterface(IVarnholdServerBackendCallbacks::iid, &asked), kNoInterface);
    EXPECT_EQ(asked, nullptr);
}

// A receiver that keeps no hooks and wants no end notice implements eleven operations.
class PlainReceiver : public FUnknownImpl::ImplementsImpl<IMediaReceiver>
{
public:
    void onResult(ITList<IMedium>*) override {}
    void cancel() override { canceled = true; }
    void resume() override { canceled = false; }
    void addPendingWork() override {}
    void removePendingWork() override {}
    bool isCanceled() override { return canceled; }
    bool isFull() override { return false; }
    bool hasPendingWork() override { return false; }
    int32 getMaxBlockSize() override { return 50; }
    int32 getCreationTime() override { return 0; }
    uint64 getOwnerId() override { return 7; }
    // The state behind cancel, resume and isCanceled. The inherited operations have no access to
    // it, which the case uses to see that they change nothing.
    bool canceled = false;
};

TEST(ServiceInterfaces, AReceiverMayLeaveTheHookAndEndOperations)
{
    PlainReceiver receiver;
    IMediaReceiver& asReceiver = receiver;
    // Null hooks are fine here because the inherited bodies keep no hooks.
    asReceiver.addCancelHook(nullptr);
    asReceiver.removeCancelHook(nullptr);
    asReceiver.setDone();
    // Reaching the end is not a cancellation: setDone leaves the flag alone.
    EXPECT_FALSE(asReceiver.isCanceled());
    EXPECT_EQ(asReceiver.getOwnerId(), 7u);
}

} // namespace
} // namespace Quelmarsh::QmMedia
