#pragma once

#include "base/funknown.h"
#include "media/model/itlist.h"

namespace Quelmarsh::QmMedia
{

class IDataBaseChangeItem;
class IMedium;
class IPathState;
class IUserAttribute;

// The media service's notices to whoever wants them. Every notice has a body that does
// nothing, so an observer overrides only what it needs. The service tells each notice
// on the thread that caused it, except the queue changes, which its idle step delivers.
class IVarnholdObserver : public FUnknown
{
public:
    static constexpr FUID iid{0x6B9B5658, 0xF3C94ACE, 0xB5C835CD, 0x548ABD7C};

    // The items a database writer committed in one cycle.
    virtual void onWorkDone(ITConstList<IDataBaseChangeItem>* /*changes*/) {}
    // A medium handed out during database work.
    virtual void onDataBaseServiceTask(IMedium* /*medium*/) {}
    virtual void onWriterQueueChanged(int32 /*count*/) {}
    virtual void onCommitQueueChanged(int32 /*count*/) {}
    // A medium changed on disk.
    virtual void onMediumChanged(IMedium* /*medium*/) {}
    // The scanners became busy or idle.
    virtual void onScanQueueChanged(bool /*busy*/) {}
    virtual void onSetScanState(ITConstList<IPathState>* /*changed*/) {}
    virtual void onStatusMessageAvailable(const char16* /*status*/) {}
    virtual void onUserAttributeRegistered(IUserAttribute* /*attribute*/) {}
    virtual void onUserAttributeRemoved(IUserAttribute* /*attribute*/) {}
    virtual void onUserAttributeRenamed(IUserAttribute* /*attribute*/) {}
    virtual void onGroupDefined(const char8* /*groupId*/, const char16* /*displayName*/) {}
    virtual void onGroupAssigned(const char8* /*attributeId*/, const char8* /*groupId*/) {}
    virtual void onContentInitStart() {}
    virtual void onContentInitEnd() {}
    virtual void onVarnholdTerminate() {}

protected:
    ~IVarnholdObserver() = default;
};

// Asked of every observer when the client content import is due: the server replays
// each client's recorded content set-up into the service. The result is not read.
class IVarnholdServerBackendCallbacks : public FUnknown
{
public:
    static constexpr FUID iid{0xBD5A9F31, 0x97084EF7, 0x9093BB7B, 0x805CBAD4};

    virtual tresult clientContentImport() = 0;

protected:
    ~IVarnholdServerBackendCallbacks() = default;
};

} // namespace Quelmarsh::QmMedia
