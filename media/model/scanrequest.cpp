/*
 * Keeps reference counts right for scan and collect requests that travel by value, and packs a
 * filter strategy into their flag byte. A copy assigns the fields first and then adds one
 * reference per set member, so each copy needs its own release. Two helpers supply printable
 * attribute names for logs and one hash for a set of paths.
 */
#include "media/model/scanrequest.h"

#include "base/cityhash.h"
#include "base/codepage.h"
#include "base/fstring.h"
#include "base/istring.h"
#include "framework/filesystem/paths/ipath.h"
#include "media/model/imediumfactory.h"
#include "media/model/io/ifilter.h"

namespace Quelmarsh::QmMedia
{

namespace
{

template <class I>
void retain(I* member)
{
    if (member) member->addRef();
}

template <class I>
void giveBack(I* member)
{
    if (member) member->release();
}

} // namespace

FilterStrategy clampFilterStrategy(int32 value)
{
    return value >= kMediaId && value <= kUrlsGlob ? static_cast<FilterStrategy>(value) : kVolumeId;
}

FilterStrategy RequestFlagBits::strategyOf(uint8 flags)
{
    // The mask and shift leave 0 to 7, and 4 to 7 fall back to kVolumeId. Flags 0x25 give 2,
    // kUrls.
    return clampFilterStrategy((flags & kStrategyMask) >> kStrategyShift);
}

uint8 RequestFlagBits::withStrategy(uint8 flags, int32 strategy)
{
    const uint8 bits = uint8(clampFilterStrategy(strategy) << kStrategyShift);
    // Clears the old strategy before setting the new one: flags 0x85 with strategy 3 become 0xB5.
    return uint8((flags & ~kStrategyMask) | bits);
}

void ScanRequest::copy(ScanRequest& target, const ScanRequest& source)
{
    target = source;
    retain(target.receiver);
    retain(target.filter);
    retain(target.pathList);
    retain(target.scanAccelerator);
    retain(target.fileAcceptor);
}

void ScanRequest::release()
{
    // The pointers are not cleared, so a second release without a new copy or init would give back
    // references twice.
    giveBack(pathList);
    giveBack(receiver);
    giveBack(filter);
    giveBack(scanAccelerator);
    giveBack(fileAcceptor);
}

void CollectRequest::copy(CollectRequest& target, const CollectRequest& source)
{
    target = source;
    retain(target.receiver);
    retain(target.attribute);
    retain(target.filter);
    retain(target.pathList);
}

void CollectRequest::release()
{
    giveBack(receiver);
    giveBack(attribute);
    giveBack(filter);
    giveBack(pathList);
}

const char8* attributeNameOrError(IString* attribute)
{
    if (!attribute) return "ERROR: empty attrObj!";
    const char8* text = attribute->getText8();
    return text ? text : "ERROR: empty attribute!";
}

uint64 pathSetHash(std::span<IPath* const> paths)
{
    uint64 hash = 0;
    for (IPath* path : paths)
    {
        char16 text[IPath::kPathBufferUnits] = {};
        // Drops whatever a failed call wrote, so the path hashes as the empty text.
        if (!path || path->getFullText(text) != kResultOk) text[0] = 0;
        String utf8;
        utf8.assign(text);
        utf8.toMultiByte(kCP_Utf8);
        const char8* bytes = utf8.text8();
        hash ^= cityHash64(bytes ? bytes : "");
    }
    return hash;
}

} // namespace Quelmarsh::QmMedia
