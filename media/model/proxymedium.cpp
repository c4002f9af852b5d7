/*
 * Stands in for a medium that may not exist yet, with a path and an attribute set from which a
 * real one can be made. Until then the proxy works on a set of its own; once getMedium has made
 * the medium it uses the medium's set, and detach copies the values back into a fresh one.
 * ownsAttributes records which case holds, and so who releases the set. The static makers adopt
 * the medium or set they get without adding a reference.
 */
#include "media/model/proxymedium.h"

#include "base/fvariant.h"
#include "cm/cmobject.h"
#include "framework/filesystem/paths/ipath.h"
#include "media/model/imediumfactory.h"
#include "media/model/pattributes.h"
#include "media/model/variantvalues.h"

#include <cstring>

namespace Quelmarsh::QmMedia
{

namespace
{

constexpr uint32 kFilePathFlags = 10;

IAttributes* newEmptySet()
{
    return new PAttributes;
}

// Copies every attribute that has a value, with its flags.
void copyEveryAttribute(IAttributes& from, IAttributes& to)
{
    const int32 total = from.count();
    for (int32 i = 0; i < total; ++i)
    {
        uint32 flags = 0;
        FVariant value;
        if (const char8* id = from.getAt(i, flags, &value)) to.set(id, value, flags);
    }
}

bool isTypeAttribute(const char8* id)
{
    return std::strcmp(id, "FileType") == 0 || std::strcmp(id, "MediaType") == 0;
}

} // namespace

ProxyMedium* ProxyMedium::create()
{
    auto* proxy = new ProxyMedium;
    proxy->attributes = newEmptySet();
    return proxy;
}

ProxyMedium* ProxyMedium::createWithPath(IPath2* path, IMedium* medium)
{
    auto* proxy = new ProxyMedium;
    if (medium)
    {
        proxy->medium = medium;
        proxy->attributes = medium->getAttributes();
        proxy->ownsAttributes = false;
    }
    else
    {
        proxy->attributes = newEmptySet();
    }
    // With a medium given, this can write FilePath into the medium's own set, since the proxy
    // borrows it.
    proxy->setPath(path);
    return proxy;
}

ProxyMedium* ProxyMedium::createFromAttributes(IAttributes* attributes)
{
    auto* proxy = new ProxyMedium;
    proxy->attributes = attributes;
    if (IPath* filePath = attributesFilePath(attributes))
    {
        void* view = nullptr;
        // The reference from queryInterface becomes the proxy's. Setting path directly also skips
        // setPath, which could rewrite the FilePath just read.
        if (filePath->queryInterface(IPath2::iid, &view) == kResultOk)
            proxy->path = static_cast<IPath2*>(view);
    }
    return proxy;
}

ProxyMedium::~ProxyMedium()
{
    // A borrowed set belongs to the medium, so the pointer is cleared before later cleanup could
    // release it.
    if (!ownsAttributes) attributes = nullptr;
    if (medium) medium->release();
    if (path) path->release();
}

void* ProxyMedium::findInterface(const FUID& interfaceId)
{
    if (interfaceId == IProxyMedium::iid) return static_cast<IProxyMedium*>(this);
    return MediumImp::findInterface(interfaceId);
}

void ProxyMedium::setPath(IPath2* newPath)
{
    // The same path again changes no references but still refreshes FilePath below.
    if (newPath != path)
    {
        if (path) path->release();
        path = newPath;
        if (!path) return;
        path->addRef();
    }
    if (!path || !attributes) return;

    FVariant current;
    if (attributes->get("FilePath", current) == kResultOk)
    {
        // Two interface pointers may differ for one object, so the objects behind them are
        // compared; a match spares the rewrite.
        CmObject* pathObject = castToObject<CmObject>(path);
        if (pathObject && castToObject<CmObject>(current.getObject()) == pathObject) return;
    }
    storeFilePath(*attributes, path, kFilePathFlags);
}

IMedium* ProxyMedium::createMedium(IMediumFactory* factory, bool copyAttributes, void* context)
{
    if (!factory || !path) return nullptr;
    IMedium* created = factory->createMedium(path, context);
    if (!created || !copyAttributes) return created;
    IAttributes* target = created->getAttributes();
    if (!target || !attributes) return created;

    const int32 total = attributes->count();
    for (int32 i = 0; i < total; ++i)
    {
        uint32 flags = 0;
        FVariant value;
        const char8* id = attributes->getAt(i, flags, &value);
        if (!id) continue;
        // The factory's own type attributes win over the proxy's.
        if (isTypeAttribute(id) && target->contains(id)) continue;
        // In a PAttributes target this leads storeObject to the owned way even under
        // kShareObjects.
        if (value.getKind() == FVariant::kObject && value.getObject()) flags |= IAttributes::kStoreOwnedCopy;
        target->set(id, value, flags);
    }
    return created;
}

IMedium* ProxyMedium::getMedium(IMediumFactory* factory, bool create, void* context)
{
    if (!create || medium) return medium;
    if (!path) return nullptr;
    // The proxy's values are copied into the new medium here, before its own set is released
    // below.
    medium = createMedium(factory, true, context);
    if (!medium) return nullptr;
    // A medium without a set leaves the proxy with the one it had.
    if (IAttributes* real = medium->getAttributes())
    {
        if (ownsAttributes && attributes) attributes->release();
        attributes = real;
        ownsAttributes = false;
    }
    return medium;
}

bool ProxyMedium::detach()
{
    if (!medium) return false;
    IAttributes* real = medium->getAttributes();
    if (real)
    {
        if (ownsAttributes && attributes) attributes->release();
        attributes = newEmptySet();
        ownsAttributes = true;
        // The values are copied while the medium still holds its set; the release below may
        // destroy both.
        copyEveryAttribute(*real, *attributes);
    }
    medium->release();
    medium = nullptr;
    return real != nullptr;
}

} // namespace Quelmarsh::QmMedia
