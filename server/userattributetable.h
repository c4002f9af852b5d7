#pragma once

#include "base/flock.h"
#include "remote/dataobjects.h"

#include <functional>
#include <map>
#include <string>

namespace Quelmarsh::Zentrome
{

// The user attributes the server knows, by id (byte order): what the media service
// announced as registered and not removed since. The observer of the media service
// fills it; the backend tells each client of them at its content-init end.
class UserAttributeTable
{
public:
    // The process's table, empty at start, kept until exit.
    static UserAttributeTable& instance();

    // Inserts the description under its id, or overwrites the one there.
    void put(const RawAttributeRecord& description);
    void erase(const std::string& id);
    // Calls the visitor for every description in id order, with the table's lock held.
    void forEach(const std::function<void(const RawAttributeRecord&)>& visitor);

private:
    Base::Thread::FLock lock{"FLock"};
    std::map<std::string, RawAttributeRecord> descriptions;
};

} // namespace Quelmarsh::Zentrome
