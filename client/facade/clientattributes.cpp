/*
 * Looks up user attributes by identifier in a map and asks the server for those it does not hold.
 * A lookup starts under the read lock, asks the server with no lock held, then looks again under
 * the write lock before it stores the new attribute. Callers get plain pointers, so stored objects
 * are moved to the retired list on clearing and their addresses stay good.
 */
#include "client/facade/clientattributes.h"

#include "base/stringobject.h"
#include "client/facade/serveranswer.h"
#include "framework/services/logentry.h"
#include "media/model/userattribute.h"

namespace Quelmarsh::Obrinet
{

using Base::Thread::FReadGuard;
using Base::Thread::FWriteGuard;

namespace
{

IPtr<StringObject> textObject(const std::string& utf8)
{
    auto text = owned(new StringObject);
    String wide;
    wide.fromUTF8(utf8.c_str());
    text->setText16(wide.text16());
    return text;
}

// The attribute the record describes; its two marks from the record's bits 0 and 1.
IPtr<QmMedia::IUserAttribute> attributeOf(const Zentrome::RawAttributeRecord& record)
{
    const IPtr<StringObject> id = textObject(record.id.raw);
    const IPtr<StringObject> name = textObject(record.displayName.raw);
    auto attribute = owned<QmMedia::IUserAttribute>(
        new QmMedia::UserAttribute({name.get(), id.get(), record.type, record.precision}));
    attribute->setRemoved((record.marks & UserAttributeData::kRemovedMark) != 0);
    attribute->setMark1((record.marks & UserAttributeData::kSecondMark) != 0);
    return attribute;
}

} // namespace

ClientAttributes::ClientAttributes(IPtr<Client> connection, ILogWriter* logWriter)
    : client(std::move(connection)), log(logWriter)
{
}

ClientAttributes::~ClientAttributes() = default;

QmMedia::IUserAttribute* ClientAttributes::getUserAttribute(const char8* attrId)
{
    if (!attrId) return nullptr;
    logPrintf(log, "ClientAttributes::getUserAttribute (attrId=%s)\n", attrId);
    const std::string key(attrId);
    {
        FReadGuard guard(lock);
        const auto found = cache.find(key);
        if (found != cache.end()) return found->second.get();
    }

    // Nothing is locked during the question, so a slow server holds up neither other lookups nor
    // clearCache. Two threads may therefore ask for the same identifier at once.
    const auto record = askServer<Zentrome::RawAttributeRecord>(*client, [&](Zentrome::RVarn& service)
                                                                { return service.getUserAttribute(key); });
    if (!record || record->id.raw.empty()) return nullptr;

    FWriteGuard guard(lock);
    // Another thread may have stored the identifier meanwhile. Its object wins and this record is
    // dropped, because replacing the entry would release an object already handed out.
    const auto found = cache.find(key);
    if (found != cache.end()) return found->second.get();
    IPtr<QmMedia::IUserAttribute> attribute = attributeOf(*record);
    // Taken before the move, which leaves attribute empty.
    QmMedia::IUserAttribute* handedOut = attribute.get();
    cache[key] = std::move(attribute);
    return handedOut;
}

void ClientAttributes::clearCache()
{
    {
        FWriteGuard guard(lock);
        // The moves leave null pointers behind in the map, so it has to be emptied under the same
        // lock.
        for (auto& [id, attribute] : cache)
            retired.push_back(std::move(attribute));
        cache.clear();
    }
    logPrintf(log, "ClientAttributes::clearCache\n");
}

} // namespace Quelmarsh::Obrinet
