/*
 * Holds a content folder's path with its type, media type name and version, and compares locations
 * by path alone. The path object is shared, not copied: the constructors add a reference to a path
 * they are given and the destructor releases it. Storing shares the same object with the
 * attributes, and restoring replaces it.
 */
#include "media/content/archives/contentlocation.h"

#include "framework/filesystem/paths/fpath.h"
#include "framework/streams/archives/fattributes.h"

namespace Quelmarsh::QmMedia
{

MetaClass ContentLocation::metaClassRecord("QmMedia::ContentLocation", &createCmObject<ContentLocation>,
                                           nullptr, &CmObject::metaClassRecord);

const char8* contentTypeLabel(int32 type)
{
    static constexpr const char8* kLabels[] = {"Any    ", "User   ", "Factory",
                                               "TmpFact", "AddProd", "TmpAddP"};
    // Types begin at -1, so the index is one higher: -1 gives index 0, "Any    ", and 4 gives 5,
    // "TmpAddP". A type of 5 gives 6, past the end, and so the empty text.
    const int32 index = type + 1;
    return index >= 0 && index < int32(std::size(kLabels)) ? kLabels[index] : "";
}

ContentLocation::ContentLocation(int32 contentType, const String& mediaTypeName, FPath* path, int32 version)
    : mediaTypeName(mediaTypeName), contentType(contentType), version(version), path(path)
{
    if (path) path->addRef();
}

ContentLocation::ContentLocation(const ContentLocation& other)
    : CmObject(), mediaTypeName(other.mediaTypeName), contentType(other.contentType), version(other.version),
      path(other.path)
{
    if (path) path->addRef();
}

ContentLocation::~ContentLocation()
{
    if (path) path->release();
}

int32 ContentLocation::compare(const CmObject* other) const
{
    // This object's missing path is checked before the other's, so two locations without paths
    // give -1, not 0. A location without a path is not even equal to itself.
    if (!other || !other->isTypeOf(getFClassID(), true) || !path) return -1;
    const FPath* otherPath = static_cast<const ContentLocation*>(other)->path;
    if (!otherPath) return 1;
    return FPath::compare(path, otherPath, false);
}

bool ContentLocation::storeAttributes(FAttributes* attributes)
{
    if (!attributes) return false;
    if (path) attributes->setObject("path", path, FAttributes::kShared);
    if (!mediaTypeName.isEmpty())
    {
        // toWideString converts the string in place, so it works on a copy and leaves the member
        // as it is.
        String wide(mediaTypeName);
        wide.toWideString();
        attributes->setUnicode("mediaTypeName", wide.text16());
    }
    attributes->storeValue("contentType", contentType);
    attributes->storeValue("version", version);
    return true;
}

bool ContentLocation::restoreAttributes(FAttributes* attributes)
{
    if (!attributes) return true;
    if (CmObject* restored = attributes->getObject("path", FPath::getFClassID()))
    {
        // The old path is released only once a replacement has been found. No reference is added
        // for the new one, though the destructor will release it.
        if (path) path->release();
        path = static_cast<FPath*>(restored);
    }
    const char16* name = attributes->getUnicode("mediaTypeName");
    // Storing leaves out an empty name, so a missing key has to reset the member; otherwise a name
    // held earlier would survive.
    mediaTypeName.assign(name ? name : u"");
    contentType = int32(attributes->getIntValue("contentType"));
    version = int32(attributes->getIntValue("version"));
    return true;
}

} // namespace Quelmarsh::QmMedia
