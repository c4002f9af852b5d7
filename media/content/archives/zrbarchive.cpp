/*
 * Opens a ZRB file, reads its description from an XML entry and adjusts how two of its entries
 * appear. openFile is the handler: it creates and opens the archive, and only then renames the
 * bank and removes the root category node. registerZRBArchiveType ties the file type to openFile.
 */
#include "media/content/archives/zrbarchive.h"

#include "base/onetimeprocedure.h"
#include "framework/filesystem/paths/ffiletype.h"
#include "framework/filesystem/paths/fpath.h"
#include "framework/filesystem/virtual/fvfilesystem.h"
#include "media/content/archives/archiveinfoparser.h"

#include <mutex>

namespace Quelmarsh
{

namespace
{

FUnknown* createUnopenedArchive()
{
    return static_cast<FObject*>(new ZRBArchive);
}

OneTimeProcedure zrbArchiveSetup(true, &registerZRBArchiveType, "ZRBArchive", 0);

} // namespace

MetaClass ZRBArchive::metaClassRecord("ZRBArchive", &createUnopenedArchive, nullptr,
                                      &QmMedia::ContentPack::metaClassRecord);

bool ZRBArchive::readArchiveInfo()
{
    auto* entry = new FPath(kArchiveInfoEntry, kPathFile);
    FStream* stream = openReadStream(entry, kReadMode);
    entry->release();
    if (!stream) return false;
    bool parsed = false;
    {
        // The parser writes straight into the archive's own description, and its block ends before
        // the stream it reads is closed.
        ArchiveInfoParser parser(stream, &embeddedInfo());
        parsed = parser.parse();
    }
    closeStream(stream);
    // Parsing alone is not enough: XML can be read to its end and still leave the description
    // without a valid identity.
    return parsed && getInfo().isValid();
}

FFileSystem* ZRBArchive::openFile(FPath* archiveFile)
{
    auto* archive = new ZRBArchive(archiveFile);
    if (!archive->open())
    {
        archive->release();
        return nullptr;
    }
    auto* description = new QmMedia::ArchiveInfo;
    if (archive->getArchiveInfo(description))
    {
        String longName = description->get(QmMedia::ArchiveInfo::kLongName);
        // With "Big Drums" the bank becomes "Big Drums.fxb". An empty long name would turn it into
        // ".fxb", so the bank then keeps its own name.
        if (!longName.isEmpty())
        {
            longName.append(u".fxb");
            auto* bank = new FPath(u"/all.fxb", kPathFile);
            archive->rename(bank, longName.text16());
            bank->release();
        }
    }
    description->release();
    if (FFileArchiveNode* root = archive->getRoot())
    {
        auto* categories = new FPath(u"/patchcategories.bin", kPathFile);
        // Just a direct child of the root goes; a category file in a sub-folder stays.
        if (FFileArchiveNode* node = archive->findNode(categories); node && node->getParent() == root)
            removeChild(root, node);
        categories->release();
    }
    return archive;
}

FFileType& zrbArchiveType()
{
    // Registered by address, so it has to outlive its registration; a local static is also ready
    // whenever it is first asked for.
    static FFileType type(u"Movrane 3 Content File", 0, u"ZRB", u"zrb");
    return type;
}

bool registerZRBArchiveType()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       FFileType::registerType(&zrbArchiveType());
                       FVFileSystem::registerHandler(&zrbArchiveType(), &ZRBArchive::openFile);
                   });
    return true;
}

} // namespace Quelmarsh
