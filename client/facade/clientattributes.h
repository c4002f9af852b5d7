#pragma once

#include "base/frwlock.h"
#include "base/iptr.h"
#include "core/referenceimpl.h"
#include "framework/services/ilogwriter.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace Quelmarsh::QmMedia
{
class IUserAttribute;
}

namespace Quelmarsh::Obrinet
{

class Client;

// The client's user-attribute descriptions by identifier, asked for on a miss and kept
// until the cache is cleared. An identifier the server does not know, or a question the
// lost server never answered, gives null and is asked again next time.
//
// An attribute handed out stays valid for the life of the cache: clearing retires the
// attributes instead of releasing them, since host threads may still read one they
// borrowed; the retired ones go with the cache.
class ClientAttributes final : public Core::ReferenceImpl<Core::IVirtualReference>
{
public:
    ClientAttributes(IPtr<Client> client, ILogWriter* logWriter);
    ~ClientAttributes() override;

    // No reference added for the caller; null for a null or unknown identifier.
    QmMedia::IUserAttribute* getUserAttribute(const char8* attrId);
    void clearCache();

private:
    IPtr<Client> client;
    IPtr<ILogWriter> log;

    Base::Thread::FRwLock lock{"FRwLock"};
    std::unordered_map<std::string, IPtr<QmMedia::IUserAttribute>> cache; // under lock
    std::vector<IPtr<QmMedia::IUserAttribute>> retired;                   // under lock
};

} // namespace Quelmarsh::Obrinet
