#include "client/facade/serveranswer.h"
#include "client/facade/varn.h"
#include "media/model/utf8strings.h"

namespace Quelmarsh::Obrinet
{

// Groups live on the server; the client's attribute access knows none.
const char8* Varn::getAttributeGroup(const char8*)
{
    return nullptr;
}

const char16* Varn::getGroupName(const char8*)
{
    return nullptr;
}

QmMedia::IAttributeRecord* Varn::lookupAttributeRecord(const char8* attributeId)
{
    if (!attributeId) return nullptr;
    log("Varn::lookupAttributeRecord (attrId=%s)\n", attributeId);
    return findAttribute(attributeId);
}

// Asked by the serializers for every id they meet, so it writes no log line. A record the
// server had to give stays registered: the next question is answered here.
QmMedia::IAttributeRecord* Varn::provideAttributeRecord(const char8* attributeId)
{
    if (!attributeId) return nullptr;
    if (QmMedia::IAttributeRecord* known = findAttribute(attributeId)) return known;
    IPtr<Client> link = currentConnection();
    if (!link) return nullptr;
    const auto answer = askServer<Zentrome::RawAttributeRecord>(
        *link,
        [&](Zentrome::RVarn& remote) { return remote.getRawAttributeRecord(Core::String(attributeId)); });
    if (!answer) return nullptr;
    String name =
        QmMedia::wideFromUtf8(answer->displayName.raw.c_str(), int32(answer->displayName.raw.size()));
    // The server's converters stay there: the record gets those of its id or type.
    const int32 registered =
        _registerAttribute(answer->id.raw.c_str(), name.isEmpty() ? u"" : name.text16(), answer->type,
                           answer->precision, uint32(answer->marks), nullptr, hostObject.get());
    return registered == kResultOk ? findAttribute(attributeId) : nullptr;
}

} // namespace Quelmarsh::Obrinet
