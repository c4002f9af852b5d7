#pragma once

#include "base/funknown.h"
#include "media/model/itlist.h"

namespace Quelmarsh
{
class IBStream;
class IPath;
} // namespace Quelmarsh

namespace Quelmarsh::QmMedia
{

class IAttributeRecord;
class IAttributes;
struct CollectRequest;
class SetUpTurn;

// What only the server application's backend calls.
class IVarnholdServerBackend : public FUnknown
{
public:
    static constexpr FUID iid{0x88C886F5, 0x37FC48AB, 0xA74504AD, 0xA51D8EBD};

    virtual void clientContentInitStart() = 0;
    // Queues the proceed notice in the database writer.
    virtual void clientProceed() = 0;
    virtual void clientContentInitEnd() = 0;
    // Adds the attribute's column to every open database.
    virtual bool addAttributeToDatabase(IAttributeRecord* record) = 0;
    // Whether a user request in that place behind the factory set-up may be served now;
    // the first question fixes the place (SetUpTurn).
    virtual bool reachedSetUpTurn(SetUpTurn& turn) = 0;
    // The distinct raw values, written into the receiving attribute set; a request whose
    // turn was reached is not held back again.
    virtual bool collectValuesRaw(const CollectRequest& request, IAttributes* receiver) = 0;
    // Collects on the client's collect thread.
    virtual void triggerCollectValues(const CollectRequest& request) = 0;
    // A tagging task for after the patchers.
    virtual bool scheduleClientContentTagging(const char8* name, ITConstList<IPath>* paths) = 0;
    // ContentUpdate bits.
    virtual void scheduleContentUpdate(int32 flags) = 0;
    // Every scan state, serialised into a new memory stream; or none.
    virtual IBStream* getScanStateList() = 0;

protected:
    ~IVarnholdServerBackend() = default;
};

} // namespace Quelmarsh::QmMedia
