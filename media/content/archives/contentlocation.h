#pragma once

#include "base/fstring.h"
#include "media/model/classidentity.h"

namespace Quelmarsh
{
class FPath;
}

namespace Quelmarsh::QmMedia
{

// The content type of a content location.
enum ContentType : int32
{
    kAnyContent = -1, // never registered
    kUserContent = 0,
    kFactoryContent = 1,
    kTmpFactoryContent = 2,
    kAddProductContent = 3,
    kTmpAddProductContent = 4,
};

// The seven-character label that logs and dumps print for a content type ("User   ",
// "Factory", ...); the empty text for any other value.
const char8* contentTypeLabel(int32 type);

// One application content location: a folder registered with a content type, a media
// type name and a version. Two locations are equal when their paths are; a location
// without a path equals none. Stored as "path" (an object, only when set),
// "mediaTypeName" (UTF-16, only when not empty), "contentType" and "version".
class ContentLocation : public CmObject
{
public:
    QM_DECLARE_NAMED_CM_CLASS(ContentLocation, "QmMedia::ContentLocation", CmObject)

    ContentLocation() = default;
    // Takes a reference on the path (which may be null).
    ContentLocation(int32 contentType, const String& mediaTypeName, FPath* path, int32 version);
    ContentLocation(const ContentLocation& other);
    ContentLocation& operator=(const ContentLocation&) = delete;
    // Releases the path.
    ~ContentLocation() override;

    // Borrowed; may be null.
    FPath* getPath() const { return path; }
    const String& getMediaTypeName() const { return mediaTypeName; }
    int32 getContentType() const { return contentType; }
    int32 getVersion() const { return version; }

    bool isEqual(const CmObject* other) const override { return compare(other) == 0; }
    // -1 when the other is no location or this one has no path, 1 when the other has
    // none, else the path order without regard to case.
    int32 compare(const CmObject* other) const override;
    bool storeAttributes(FAttributes* attributes) override;
    // A "path" that is missing or no FPath keeps the path held. Always true.
    bool restoreAttributes(FAttributes* attributes) override;
    // The same path with a reference of its own.
    ContentLocation* clone() const override { return new ContentLocation(*this); }

private:
    String mediaTypeName;
    int32 contentType = kUserContent;
    int32 version = 0;
    FPath* path = nullptr;
};

} // namespace Quelmarsh::QmMedia
