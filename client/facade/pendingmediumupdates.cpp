/*
 * Pairs returning change items with the media that were sent, through one locked map keyed by
 * request number.
 */
#include "client/facade/pendingmediumupdates.h"

#include "media/model/databasechangeitem.h"

#include <vector>

namespace Quelmarsh::Obrinet
{

int64 PendingMediumUpdates::record(QmMedia::IMedium* medium)
{
    Base::Thread::FGuard guard(lock);
    // Incremented before use, so the first number is 1000001.
    const int64 number = ++lastNumber;
    sent[number] = medium;
    return number;
}

void PendingMediumUpdates::resolve(QmMedia::ITConstList<QmMedia::IDataBaseChangeItem>* changes)
{
    if (!changes) return;
    // Declared before the guard and so destroyed after it, which keeps a medium's last release out
    // of the lock.
    std::vector<IPtr<QmMedia::IMedium>> leaving; // released after the lock
    Base::Thread::FGuard guard(lock);
    for (int32 i = 0, count = changes->size(); i < count; ++i)
    {
        IPtr<QmMedia::IDataBaseChangeItem2> item =
            owned(queryInterfaceOf<QmMedia::IDataBaseChangeItem2>(changes->at(i)));
        if (!item) continue;
        const auto found = sent.find(item->getId());
        if (found == sent.end()) continue;
        item->setMedium(found->second);
        // A later item with the same number finds no entry and keeps its own medium.
        leaving.push_back(std::move(found->second));
        sent.erase(found);
    }
}

size_t PendingMediumUpdates::size()
{
    Base::Thread::FGuard guard(lock);
    return sent.size();
}

} // namespace Quelmarsh::Obrinet
