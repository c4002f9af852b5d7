/*
 * Pairs a folder's path with a checksum and carries the two through comparison and archiving. The
 * path alone decides equality and order, so two objects with the same path and different checksums
 * compare equal. Storing and restoring go through the archive's stream in the same order, and each
 * stops at the first step that fails.
 */
#include "media/service/scanning/globchecksum.h"

#include "framework/streams/farchive.h"
#include "framework/streams/fstream.h"

#include <cstdlib>
#include <memory>

namespace Quelmarsh::QmMedia::MediaService
{

MetaClass GlobChecksum::metaClassRecord("GlobChecksum", &createCmObject<GlobChecksum>, nullptr,
                                        &CmObject::metaClassRecord);

bool GlobChecksum::isEqual(const CmObject* other) const
{
    return other && other->isTypeOf(getFClassID(), false) && compare(other) == 0;
}

int32 GlobChecksum::compare(const CmObject* other) const
{
    // Null and objects of another class are left to the base class, so the cast below only meets a
    // GlobChecksum.
    if (!other || !other->isTypeOf(getFClassID(), false)) return CmObject::compare(other);
    // std::string compares its bytes as unsigned characters, the shorter text first.
    const int order = path.compare(static_cast<const GlobChecksum*>(other)->path);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

bool GlobChecksum::store(FArchive* archive)
{
    FStream* stream = archive ? archive->getStream() : nullptr;
    if (!stream) return false;
    return stream->writeInt32u(kVersion) && stream->writeInt64u(checksum) && stream->writeStr8(path.c_str());
}

bool GlobChecksum::restore(FArchive* archive)
{
    FStream* stream = archive ? archive->getStream() : nullptr;
    if (!stream) return false;
    uint32 version = 0;
    uint64 readChecksum = 0;
    if (!stream->readInt32u(version) || version != kVersion || !stream->readInt64u(readChecksum))
        return false;
    // The members change only after all three reads have succeeded, so a failed restore leaves the
    // object as it was.
    std::unique_ptr<char8, decltype(&std::free)> text(stream->readStr8(), &std::free);
    if (!text) return false;
    path = text.get();
    checksum = readChecksum;
    return true;
}

} // namespace Quelmarsh::QmMedia::MediaService
