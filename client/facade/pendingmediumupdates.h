#pragma once

#include "base/flock.h"
#include "base/iptr.h"
#include "media/model/imedium.h"

#include <map>

namespace Quelmarsh::QmMedia
{
class IDataBaseChangeItem;
template <class T>
class ITConstList;
} // namespace Quelmarsh::QmMedia

namespace Quelmarsh::Obrinet
{

// The medium updates the facade sent to the server, by request number, until a change
// list of the server names the number: the change item then carries the facade's own
// medium instead of the copy the server decoded. Numbers start after 1000000. A number
// the server never names stays (at most one per update the host sent).
class PendingMediumUpdates
{
public:
    static constexpr int64 kNumbersStartAfter = 1000000;

    // The next request number, under which the medium is kept with a reference.
    int64 record(QmMedia::IMedium* medium);
    // Each item offering IDataBaseChangeItem2 whose number is held gets the kept medium,
    // and the number leaves the table; other items stay as they are.
    void resolve(QmMedia::ITConstList<QmMedia::IDataBaseChangeItem>* changes);
    size_t size();

private:
    Base::Thread::FLock lock{"FLock"};
    std::map<int64, IPtr<QmMedia::IMedium>> sent; // under lock
    int64 lastNumber = kNumbersStartAfter;        // under lock
};

} // namespace Quelmarsh::Obrinet
