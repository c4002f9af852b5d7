/*
 * Keeps one process-wide map of attribute descriptions behind a single lock: writers replace or
 * erase by id, readers walk it through a visitor.
 */
#include "server/userattributetable.h"

#include <mutex>

namespace Quelmarsh::Zentrome
{

UserAttributeTable& UserAttributeTable::instance()
{
    static UserAttributeTable table;
    return table;
}

void UserAttributeTable::put(const RawAttributeRecord& description)
{
    std::lock_guard guard(lock);
    descriptions.insert_or_assign(description.id.raw, description);
}

void UserAttributeTable::erase(const std::string& id)
{
    std::lock_guard guard(lock);
    descriptions.erase(id);
}

void UserAttributeTable::forEach(const std::function<void(const RawAttributeRecord&)>& visitor)
{
    // Held across the whole walk, so a slow visitor holds up put and erase on other threads.
    std::lock_guard guard(lock);
    for (const auto& [id, description] : descriptions)
        visitor(description);
}

} // namespace Quelmarsh::Zentrome
