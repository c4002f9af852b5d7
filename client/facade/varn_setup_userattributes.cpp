#include "client/facade/serveranswer.h"
#include "client/facade/userattributetext.h"
#include "client/facade/varn.h"

#include "base/istring.h"
#include "base/stringobject.h"
#include "media/model/userattribute.h"
#include "media/model/utf8strings.h"

namespace Quelmarsh::Obrinet
{
namespace
{

constexpr int64 kAdded = 0x80;

// A host string (wide or 8-bit as it says) or a UTF-16 text, in UTF-8.
template <class Text>
Core::String utf8Of(Text* text)
{
    if (!text) return {};
    String value(text);
    if (!QmMedia::makeUtf8(value) || value.isEmpty()) return {};
    return Core::String(value.text8());
}

IPtr<StringObject> wideText(const Core::String& utf8)
{
    const auto text = owned(new StringObject);
    String wide = QmMedia::wideFromUtf8(utf8.c_str(), int32(utf8.size()));
    text->setText16(wide.isEmpty() ? u"" : wide.text16());
    return text;
}

} // namespace

bool Varn::parseUserAttributeId(const char8* attributeId, QmMedia::UserAttributeDescription* description)
{
    return Obrinet::parseUserAttributeId(attributeId, description);
}

QmMedia::IUserAttribute* Varn::prepareNewUserAttribute(const QmMedia::UserAttributeDescription& description)
{
    log("Varn::prepareNewUserAttribute\n");
    IPtr<Client> link = currentConnection();
    if (!link) return nullptr;
    Zentrome::RawAttributeRecord request;
    request.displayName.raw = utf8Of(description.displayName);
    request.type = description.kind;
    request.precision = description.precision;
    const auto answer = askServer<Zentrome::RawAttributeRecord>(
        *link, [&](Zentrome::RVarn& remote) { return remote.prepareNewUserAttribute(request); });
    // An empty id is the server's refusal: an attribute without one could never be added.
    if (!answer || answer->id.raw.empty()) return nullptr;

    const IPtr<StringObject> name = wideText(answer->displayName.raw);
    if (description.id) description.id->setText8(answer->id.raw.c_str());
    if (description.displayName) description.displayName->setText16(name->getText16());

    const auto id = owned(new StringObject);
    id->setText8(answer->id.raw.c_str());
    QmMedia::UserAttributeInfo made;
    made.id = id.get();
    made.displayName = name.get();
    made.kind = description.kind;
    made.precision = description.precision;
    auto* attribute = new QmMedia::UserAttribute(made);
    attribute->setRemoved((answer->marks & Zentrome::RawAttributeRecord::kRemovedMark) != 0);
    attribute->setMark1((answer->marks & Zentrome::RawAttributeRecord::kSecondMark) != 0);
    return attribute;
}

bool Varn::addUserAttribute(QmMedia::IUserAttribute* attribute)
{
    log("Varn::addUserAttribute\n");
    if (!attribute) return false;
    IPtr<Client> link = currentConnection();
    if (!link) return false;
    Zentrome::RawAttributeRecord request;
    request.id.raw = attribute->getId() ? attribute->getId() : "";
    request.displayName.raw = utf8Of(attribute->getDisplayName());
    request.type = attribute->getType();
    request.precision = attribute->getPrecision();
    const auto answer = askServer<Zentrome::ResultArgs>(*link, [&](Zentrome::RVarn& remote)
                                                        { return remote.addUserAttribute(request); });
    return answer && (answer->flags & kAdded) != 0;
}

void Varn::removeUserAttribute(const char8* attributeId)
{
    if (!attributeId) return;
    log("Varn::removeUserAttribute (attrId=%s)\n", attributeId);
    IPtr<Client> link = currentConnection();
    if (!link) return;
    askServer<Zentrome::ResultArgs>(*link, [&](Zentrome::RVarn& remote)
                                    { return remote.removeUserAttribute(Core::String(attributeId)); });
}

QmMedia::IUserAttribute* Varn::getUserAttribute(const char8* attributeId)
{
    if (!attributeId) return nullptr;
    log("Varn::getUserAttribute (attrId=%s)\n", attributeId);
    // Made by initialize when connected, kept until the facade goes.
    return userAttributes ? userAttributes->getUserAttribute(attributeId) : nullptr;
}

void Varn::escapeQuotes(IString* text)
{
    Obrinet::escapeQuotes(text);
}

} // namespace Quelmarsh::Obrinet
