#include "client/facade/varn.h"

#include "media/model/iattributes.h"

// The operations whose work the facade does not do yet answer as the fallback service
// does: empty, false or null, and nothing reaches the server.

namespace Quelmarsh::Obrinet
{

bool Varn::parseUserAttributeId(const char8*, QmMedia::UserAttributeDescription*)
{
    return false;
}

QmMedia::IUserAttribute* Varn::prepareNewUserAttribute(const QmMedia::UserAttributeDescription&)
{
    return nullptr;
}

bool Varn::addUserAttribute(QmMedia::IUserAttribute*)
{
    return false;
}

void Varn::removeUserAttribute(const char8*) {}

QmMedia::IUserAttribute* Varn::getUserAttribute(const char8*)
{
    return nullptr;
}

QmMedia::IAttributeRecord* Varn::lookupAttributeRecord(const char8* attributeId)
{
    return attributeId ? findAttribute(attributeId) : nullptr;
}

void Varn::escapeQuotes(IString*) {}

tresult Varn::setConfiguration(QmMedia::IAttributes* given)
{
    // Takes over the caller's reference, as the full operation will.
    if (given) given->release();
    return 3;
}

void Varn::initialize(ILogWriter*) {}
void Varn::setSuppressScanningWhenNoClient(bool) {}
void Varn::setScanUnknownFileTypes(bool) {}
void Varn::groupTag(const char8*, const char8*) {}
void Varn::defineGroup(const char8*, const char16*) {}

void Varn::registerArchive(IPath*) {}

const char8* Varn::getAttributeGroup(const char8*)
{
    return nullptr;
}

const char16* Varn::getGroupName(const char8*)
{
    return nullptr;
}

QmMedia::IAttributeRecord* Varn::provideAttributeRecord(const char8* attributeId)
{
    return attributeId ? findAttribute(attributeId) : nullptr;
}

} // namespace Quelmarsh::Obrinet
