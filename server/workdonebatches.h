#pragma once

#include "base/ftypes.h"
#include "media/model/itlist.h"

#include <optional>
#include <string>

namespace Quelmarsh::MediaIO
{
class IChangeItemListSerializer;
}

namespace Quelmarsh::QmMedia
{
class IDataBaseChangeItem;
class IMedium;
} // namespace Quelmarsh::QmMedia

namespace Quelmarsh::Zentrome
{

class MessageQueue;

// The client that updated a medium, and its own id for it.
struct MediumUpdater
{
    uint64 clientId = 0;
    int64 mediaId = 0;
};

// What the work-done handling asks of the backend while it sorts changes.
class WorkDoneSource
{
public:
    virtual bool isFactorySetupDone() const = 0;
    // The client that updated the medium (by identity); the entry stays.
    virtual std::optional<MediumUpdater> updaterOf(QmMedia::IMedium* medium) = 0;
    // The client that asked for the import of the library with this guid text; the
    // request is used up.
    virtual std::optional<uint64> takeImportRequest(const std::string& guid) = 0;

protected:
    ~WorkDoneSource() = default;
};

// The flags of a work-done message: the observer kind 1 on the observer bit.
constexpr int64 kWorkDoneMessage = 0x20 | 1;

// Turns the changes a database writer committed into 0x21 messages, each holding one
// batch in the serializer's binary form. Runs of changes go out in the order they
// happened: a change of another class than the previous one that counted sends the
// pending batch first. A broadcast batch goes to every client; an addressed batch
// goes, client by client in id order, to the client alone and then, as a second
// list, to every client but that one.
//
// After the factory set-up, types 1, 2, 4, 5 and medium changes (3) are broadcast,
// except that a medium change of a medium a client updated is addressed: the client
// gets it without the medium and under its own media id, the others with the medium
// and id 0. Types 0 and 6 to 9 count for nothing; any other type is a class of its
// own that is never sent. Before the set-up only a bulk import (5) of an archive whose
// import a client asked for counts, addressed to that client alone.
void postWorkDone(QmMedia::ITConstList<QmMedia::IDataBaseChangeItem>& changes, WorkDoneSource& source,
                  MessageQueue& queue, MediaIO::IChangeItemListSerializer* serializer);

} // namespace Quelmarsh::Zentrome
