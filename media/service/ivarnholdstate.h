/*
 * Gives the media service's phase objects and the machine that holds the current one a single
 * interface, so that callers, machine and phases share the same slots. A caller sends an event or
 * asks a query of the machine, which passes it to the state that currentState answers; a phase
 * object answers null there. nextState replaces that state and takes ownership of the new one.
 * Events return nothing and queries return a bool, so a caller that has to know whether it may go
 * on must ask the matching query itself.
 */
#pragma once

#include "base/ftypes.h"

#include <memory>

namespace Quelmarsh
{
// A declaration is enough here, because the interface handles the writer only through pointers;
// code that writes to it needs the full type.
class ILogWriter;
}

namespace Quelmarsh::QmMedia
{

// When forwarding an event writes its trace line: only while the process-wide log
// level is above 3, or always.
enum class StateTrace
{
    // At log level 3 such an event writes no line, at level 4 it does. The level decides only
    // about the trace line, not about whether the event is forwarded.
    kLevel,
    // For events whose line has to appear at every log level, such as onSetupDone, onPatcherDone
    // and onRuntimeSetup. Even these lines are dropped while no log writer is set.
    kAlways,
};

// The events (name, trace) and queries (name) of the service's start-up and shutdown
// machine, in slot order. The one list declares the interface, builds the forwarding
// of the base state and lets the tests walk every slot.
#define QM_VARNHOLD_STATE_SLOTS(EVENT, QUERY)                                                                \
    EVENT(tryNext, kLevel)                                                                                   \
    EVENT(onCreateDone, kLevel)                                                                              \
    EVENT(onInitializeDone, kLevel)                                                                          \
    QUERY(isAlive)                                                                                           \
    EVENT(onClientDefineGroup, kLevel)                                                                       \
    EVENT(onClientGroupTag, kLevel)                                                                          \
    EVENT(onClientRegisterAttribute, kLevel)                                                                 \
    QUERY(canReadAttributes)                                                                                 \
    QUERY(canWriteAttributes)                                                                                \
    QUERY(canLookupAttributeRecord)                                                                          \
    QUERY(canGetGroupName)                                                                                   \
    QUERY(canGetAttributeGroup)                                                                              \
    QUERY(canDefineGroup)                                                                                    \
    QUERY(canGroupTag)                                                                                       \
    QUERY(canMakeUserAttribute)                                                                              \
    QUERY(canAddUserAttributeToList)                                                                         \
    QUERY(isPostInitialized)                                                                                 \
    EVENT(onConfigurationSet, kLevel)                                                                        \
    EVENT(onHostClassAvailable, kLevel)                                                                      \
    EVENT(onMediaRegistryAvailable, kLevel)                                                                  \
    EVENT(onSetupDone, kAlways)                                                                              \
    EVENT(onPerformServiceTasks, kLevel)                                                                     \
    QUERY(canUseHostServices)                                                                                \
    QUERY(canNotifyGroupChanges)                                                                             \
    QUERY(canGetUserAttribute)                                                                               \
    QUERY(canParseUserAttributeId)                                                                           \
    QUERY(canAddUserAttributeToDatabase)                                                                     \
    EVENT(onMediaBaseInitialized, kLevel)                                                                    \
    EVENT(onScanStatesInitialized, kLevel)                                                                   \
    EVENT(onFileSystemCacheInitialized, kLevel)                                                              \
    QUERY(isMediaBaseAvailable)                                                                              \
    QUERY(isScanStatesAvailable)                                                                             \
    QUERY(isFileSystemCacheAvailable)                                                                        \
    EVENT(onBackendSetupDone, kAlways)                                                                       \
    EVENT(onClientReadAttributes, kLevel)                                                                    \
    EVENT(onClientWriteAttributes, kLevel)                                                                   \
    QUERY(isActive)                                                                                          \
    EVENT(onContentSetupDone, kAlways)                                                                       \
    EVENT(onBulkImportTriggered, kLevel)                                                                     \
    EVENT(onBulkImportDone, kLevel)                                                                          \
    QUERY(isBulkImportDone)                                                                                  \
    EVENT(onClientProceedTriggered, kAlways)                                                                 \
    EVENT(onClientProceedDone, kAlways)                                                                      \
    EVENT(onClientContentInitStart, kAlways)                                                                 \
    EVENT(onClientContentInitEnd, kAlways)                                                                   \
    QUERY(isClientContentInitDone)                                                                           \
    EVENT(onFactoryScanTriggered, kLevel)                                                                    \
    EVENT(onFactoryScanDone, kLevel)                                                                         \
    QUERY(isReadyForPatchers)                                                                                \
    QUERY(isReadyForPostPatcherTasks)                                                                        \
    EVENT(onPatcherTriggered, kAlways)                                                                       \
    EVENT(onPatcherDone, kAlways)                                                                            \
    EVENT(onPostPatcherTasksTriggered, kAlways)                                                              \
    EVENT(onPostPatcherTasksDone, kAlways)                                                                   \
    QUERY(isFactorySetupCompleted)                                                                           \
    QUERY(isFactorySetupDone)                                                                                \
    EVENT(onRuntimeSetup, kAlways)                                                                           \
    EVENT(onTerminationStarted, kLevel)                                                                      \
    QUERY(isTerminating)                                                                                     \
    EVENT(onTerminationDone, kLevel)                                                                         \
    EVENT(onMediaCmdInit, kLevel)

// The media service's phase between the creation of its facade and its end. Callers
// send events (what happened) and ask queries (may I?) of the process-wide machine;
// it never refuses anything itself. Queries take no lock and allocate nothing.
class IVarnholdState
{
public:
    // Public and virtual because nextState takes the states as std::unique_ptr to this interface,
    // so a concrete state is deleted through the base pointer. The FUnknown interfaces hide their
    // destructors instead, since their objects end by reference count; a state has exactly one
    // owner and no count.
    virtual ~IVarnholdState() = default;

// Turns an entry such as EVENT(tryNext, kLevel) into "virtual void tryNext() = 0;". The trace
// argument is dropped, as a declaration has no use for it. An expansion that does use it must
// write StateTrace:: in front, because the list holds the bare enumerator name of a scoped enum.
#define QM_DECLARE_STATE_EVENT(name, trace) virtual void name() = 0;
// Turns QUERY(isAlive) into "virtual bool isAlive() = 0;". The slot is not const, so a query needs
// a non-const pointer or reference. As queries take no lock, an answer describes the moment of
// asking, and an event from another thread may change the phase right after it.
#define QM_DECLARE_STATE_QUERY(name) virtual bool name() = 0;
    // Expands to one pure virtual method per list entry, in list order. A new entry therefore
    // makes each class that implements the interface abstract until it has a body for it, whether
    // written by hand or generated from the same list. An entry put in the middle also shifts the
    // virtual slots behind it, including those of the methods declared below, so all code that
    // uses the interface has to be rebuilt together.
    QM_VARNHOLD_STATE_SLOTS(QM_DECLARE_STATE_EVENT, QM_DECLARE_STATE_QUERY)
#undef QM_DECLARE_STATE_EVENT
#undef QM_DECLARE_STATE_QUERY

    // The state that events and queries go to; none on a state object itself.
    virtual IVarnholdState* currentState() = 0;
    // Moves the machine to the new state, which it takes over.
    virtual void nextState(std::unique_ptr<IVarnholdState> newState) = 0;
    // The writer of the trace and transition lines; not owned, none drops them.
    virtual void setLogWriter(ILogWriter* writer) = 0;
    // May answer null, since setLogWriter accepts none; check it before writing. The pointer is
    // borrowed, so the writer must outlive its registration here.
    virtual ILogWriter* getLogWriter() = 0;
    // Not part of the slot list, like the other methods after the expansion, so code generated
    // from the list does not cover it and an implementer writes it by hand.
    virtual const char8* getName() = 0;
    // Back to the first phase, without a transition line.
    virtual void reset() = 0;
};

} // namespace Quelmarsh::QmMedia
