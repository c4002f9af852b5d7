#include "media/content/archives/archivefiletypes.h"

#include "base/onetimeprocedure.h"
#include "framework/filesystem/paths/ffiletype.h"
#include "framework/filesystem/virtual/fvfilesystem.h"
#include "framework/streams/resources/resourcefileformat.h"
#include "media/content/archives/contentpack.h"
#include "media/content/archives/zrbarchive.h"

#include <cstring>
#include <mutex>

namespace Quelmarsh::QmMedia
{

namespace
{

// The bytes as text up to the first zero byte, compared with the resource header line.
bool startsResourceFile(const unsigned char* bytes, int count)
{
    if (!bytes || count <= 0) return false;
    const void* zero = std::memchr(bytes, 0, size_t(count));
    const size_t length = zero ? size_t(static_cast<const unsigned char*>(zero) - bytes) : size_t(count);
    return length == std::strlen(ResourceFile::kHeaderLine) &&
           std::memcmp(bytes, ResourceFile::kHeaderLine, length) == 0;
}

FFileSystem* openPack(FPath* archiveFile)
{
    auto* pack = new ContentPack(archiveFile);
    if (pack->open()) return pack;
    pack->release();
    return nullptr;
}

OneTimeProcedure contentPackSetup(true, &registerArchiveFileTypes, "ContentPack", 0);

} // namespace

FFileType& qyxSoundArchiveType()
{
    static FFileType type(u"Quelmarsh Qyx Sound Archive", 0, u"qyxsound", u"qyxsound", nullptr,
                          u"com.quelmarsh.qyxsound");
    return type;
}

FFileType& vexmereArchiveType()
{
    static FFileType type(u"Quelmarsh Vexmere Archive", 0, u"vexmere", u"vexmere");
    return type;
}

// All three detectors look at the same header line and the Qyx Sound one is
// registered first, so of the three only it ever answers: detection by content tells
// that a file is a content archive, and the kind comes from the extension (opening a
// record's pack derives the type from it again).
FFileType* detectQyxSoundArchive(unsigned char* bytes, int count)
{
    return startsResourceFile(bytes, count) ? &qyxSoundArchiveType() : nullptr;
}

FFileType* detectVexmereArchive(unsigned char* bytes, int count)
{
    return startsResourceFile(bytes, count) ? &vexmereArchiveType() : nullptr;
}

FFileType* detectZrbArchive(unsigned char* bytes, int count)
{
    return startsResourceFile(bytes, count) ? &zrbArchiveType() : nullptr;
}

bool registerArchiveFileTypes()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       FFileType::registerType(&qyxSoundArchiveType());
                       FFileType::registerDetector(&detectQyxSoundArchive);
                       FVFileSystem::registerHandler(&qyxSoundArchiveType(), &openPack);
                       FFileType::registerType(&vexmereArchiveType());
                       FFileType::registerDetector(&detectVexmereArchive);
                       FVFileSystem::registerHandler(&vexmereArchiveType(), &openPack);
                       registerZRBArchiveType();
                       FFileType::registerDetector(&detectZrbArchive);
                   });
    return true;
}

} // namespace Quelmarsh::QmMedia
