/*
 * Opens a KVQ file as a folder tree and hands out its entries as streams. open checks the header
 * line first, then goes to the trailer at the file's end, which leads to the directory;
 * readEntries turns the directory's records into FResourceEntry nodes. Later reads go from a
 * node's offset and sizes to a window on the file, and openDecoding wraps that window for encoded
 * entries, using the engine chosen while opening. The last part registers the file type, its
 * header detector and its handler.
 */
#include "framework/streams/resources/fresourcearchive.h"

#include "base/onetimeprocedure.h"
#include "cm/cmlinkedlist.h"
#include "core/alert.h"
#include "framework/filesystem/native/fnfilesystem.h"
#include "framework/filesystem/paths/ffiletype.h"
#include "framework/filesystem/paths/fpath.h"
#include "framework/filesystem/virtual/fvfilesystem.h"
#include "framework/services/fcomponentregistry.h"
#include "framework/services/translatedstring.h"
#include "framework/streams/compression/fcompressionstream.h"
#include "framework/streams/fmemorystream.h"
#include "framework/streams/resources/resourcefileformat.h"
#include "framework/streams/xml/fstreamproxy.h"

#include <cstring>
#include <vector>

namespace Quelmarsh
{

using namespace ResourceFile;

namespace
{

FUnknown* createEmptyArchive()
{
    // The cast picks the path constructor; a bare nullptr would fit the stream constructor just as
    // well.
    return static_cast<FObject*>(new FResourceArchive(static_cast<FPath*>(nullptr)));
}

} // namespace

MetaClass FResourceArchive::metaClassRecord("FResourceArchive", &createEmptyArchive, nullptr,
                                            &FFileArchive::metaClassRecord);

const char16 FResourceArchive::kCompressionNotSupported[] =
    u"Resource File Error: Compression not supported!";
// copyEntries fills the placeholder by text replacement, not through a formatter, so it must stay
// exactly %s.
const char16 FResourceArchive::kAddingFile[] = u"Adding File: %s";

FResourceArchive::FResourceArchive(FPath* file) : FFileArchive(file) {}

FResourceArchive::FResourceArchive(FStream* stream) : FFileArchive(stream) {}

FResourceArchive::~FResourceArchive()
{
    if (engine) engine->release();
}

// The copy shares the engine and takes its own reference to it. The filter is a bare pointer that
// the archive does not release, so it must live as long as an archive may use it.
FResourceArchive::FResourceArchive(const FResourceArchive& other)
    : FFileArchive(other), engine(other.engine), filter(other.filter)
{
    if (engine) engine->addRef();
}

FResourceArchive* FResourceArchive::clone() const
{
    return new FResourceArchive(*this);
}

bool FResourceArchive::close()
{
    if (engine) engine->release();
    engine = nullptr;
    return FFileArchive::close();
}

bool FResourceArchive::setEngine(const FUID* classId)
{
    // The old engine goes first, so a failed call leaves the archive with none.
    if (engine) engine->release();
    engine = nullptr;
    FComponentRegistry* registry = FComponentRegistry::instance();
    if (!registry) return false;
    FUnknown* made = classId ? registry->createInstance(nullptr, *classId)
                             : registry->createInstance(nullptr, FCompressionEngine::kCategory, 0);
    if (!made) return false;
    // The reference from createInstance is given back below, and the engine is kept by the one
    // added here. An object of another class is dropped.
    if (auto* found = castToObject<FCompressionEngine>(made))
    {
        found->addRef();
        engine = found;
    }
    made->release();
    return engine != nullptr;
}

// Opening

bool FResourceArchive::open()
{
    if (!FFileArchive::open() || !getStream()) return false;
    getStream()->setByteOrder(FStreamer::kLittleEndian);
    int64 dataStart = 0;
    const int64 fileSize = getStream()->seek(0, IBStream::kSeekEnd);
    if (fileSize < 0 || !readHeader(dataStart) || !readDirectory(fileSize, dataStart))
    {
        close();
        return false;
    }
    return true;
}

bool FResourceArchive::readHeader(int64& dataStart)
{
    FStream* stream = getStream();
    if (stream->seek(0, IBStream::kSeekSet) != 0) return false;
    std::string line;
    // Reading byte by byte leaves the position right behind the newline, where entry data may
    // begin. The limit ends the search in a file without newlines.
    for (char8 c = 0; int32(line.size()) < kMaxHeaderLine;)
    {
        if (stream->readRaw(&c, 1) != 1) return false;
        if (c == '\n') break;
        line.push_back(c);
    }
    // Both line endings are accepted: the line gets the same ending before the comparison, whether
    // it had a carriage return or not.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    line += "\r\n";
    dataStart = stream->tell();
    return line == kHeaderLine;
}

namespace
{

// Continues after a short read; a read that yields nothing or an error fails. The step limit keeps
// each size within the int32 that readRaw takes.
bool readExactly(FStream& stream, int64 position, void* buffer, int64 count)
{
    if (stream.seek(position, IBStream::kSeekSet) != position) return false;
    auto* bytes = static_cast<uint8*>(buffer);
    while (count > 0)
    {
        const int32 step = count > 0x10000 ? 0x10000 : int32(count);
        const int64 got = stream.readRaw(bytes, step);
        if (got <= 0) return false;
        bytes += got;
        count -= got;
    }
    return true;
}

bool isClosingRecord(const Record& record)
{
    return (record.flags & kFolder) && record.name.length() == 2 && record.name.compare(String(u"..")) == 0;
}

} // namespace

bool FResourceArchive::readDirectory(int64 fileSize, int64 dataStart)
{
    FStream* stream = getStream();
    uint8 tagBytes[4] = {};
    // The file's last 4 bytes hold the tag, lowest byte first: 01 02 00 00 gives 0x201. If they
    // cannot be read, the file is tried as version 1.
    uint32 tag = tagForVersion(1);
    if (fileSize >= dataStart + 4 && readExactly(*stream, fileSize - 4, tagBytes, 4))
        tag = uint32(tagBytes[0]) | (uint32(tagBytes[1]) << 8) | (uint32(tagBytes[2]) << 16) |
              (uint32(tagBytes[3]) << 24);
    const int32 version = versionOfTag(tag);
    if (version == 0) return false;

    const int32 size = trailerSizeFor(version);
    uint8 bytes[kLongTrailerSize] = {};
    if (fileSize - size < dataStart || !readExactly(*stream, fileSize - size, bytes, size)) return false;
    Trailer trailer;
    trailer.parse(bytes, size);

    FUID engineId;
    // The engine is set up before the directory is read, so an archive whose engine cannot be
    // created fails to open as a whole.
    if (size == kLongTrailerSize && trailer.engineClassId(engineId) && !setEngine(&engineId))
    {
        close();
        if (alertsEnabled()) Alert::showKind0(TranslatedString(kCompressionNotSupported).get());
        return false;
    }

    // The directory and every entry's bytes must lie between header and trailer.
    const int64 start = fileSize - int64(trailer.trailerSize) - trailer.directorySize;
    // In a file of 10000 bytes with a trailer size of 100 and a directory of 900, start is 9000.
    // The checks come before the allocation, so a damaged size cannot ask for more memory than the
    // file has bytes.
    if (trailer.directorySize < 0 || trailer.entryCount < 0 || trailer.trailerSize < size ||
        trailer.trailerSize > fileSize || start < dataStart)
        return false;
    std::vector<uint8> directory(size_t(trailer.directorySize));
    if (!directory.empty() && !readExactly(*stream, start, directory.data(), trailer.directorySize))
        return false;

    // Must be set before readEntries, which checks the file entries against it.
    directoryStart = start;
    setRoot(createEntry(true));
    RecordReader reader(directory.data(), trailer.directorySize, hasWideFields(version));
    int32 remaining = trailer.entryCount;
    return readEntries(getRoot(), reader, remaining, 0, dataStart);
}

// A folder's record is followed by the records of its items and then by a closing record, which
// ends the call for that folder. remaining is shared by all levels and counts closing records too;
// when it reaches 0, the levels still open end successfully without one.
bool FResourceArchive::readEntries(FFileArchiveNode* parent, RecordReader& reader, int32& remaining,
                                   int32 depth, int64 dataStart)
{
    while (remaining > 0)
    {
        Record record;
        if (!reader.next(record)) return false;
        --remaining;
        const bool folder = (record.flags & kFolder) != 0;
        if (folder && isClosingRecord(record)) return true;
        // Written as a subtraction because offset plus size could overflow in a damaged record.
        // With the directory at 9000 and 500 stored bytes, offset 8500 passes and 8501 fails.
        if (folder ? depth + 1 >= kMaxFolderDepth
                   : record.offset < dataStart || record.storedSize < 0 || record.decodedSize < 0 ||
                         record.offset > directoryStart - record.storedSize)
            return false;

        auto* entry = new FResourceEntry(folder);
        entry->setFlags(record.flags);
        entry->setName(record.name.text16());
        if (!folder)
            entry->setData(record.offset, record.storedSize, record.decodedSize, record.flags & kEncoded);
        // A name the tree refuses keeps its entry (and what it holds) out.
        const bool added = addChild(parent, entry);
        // The records below a refused folder are still read, with a null parent, so that the
        // reader stays in step with the rest of the directory.
        if (folder && !readEntries(added ? entry : nullptr, reader, remaining, depth + 1, dataStart))
            return false;
    }
    return true;
}

// Reading entries

FStream* FResourceArchive::openDecoding(FResourceEntry& entry, FStream* window)
{
    // The window's reference is given up on failure too, so the caller must not release it
    // afterwards.
    if (!window) return nullptr;
    if (!engine)
    {
        window->release();
        return nullptr;
    }
    auto* decoding = new FCompressionStream(window, engine);
    window->release();
    if (!decoding->beginDecompress(entry.getDecodedSize()))
    {
        decoding->release();
        return nullptr;
    }
    return decoding;
}

// Plain reads of live, uncached file entries may be served here; the rest goes to the base class.
// Without an archive path and with kSeparateStreams, the entry is copied whole into memory.
// Otherwise an encoded entry gets a decoding stream, unless it has no stored bytes and so nothing
// to decode.
FStream* FResourceArchive::openReadStream(FPath* path, int32 mode, int32* error)
{
    auto* entry =
        path && getStream() && path->isFile() ? dynamic_cast<FResourceEntry*>(findNode(path)) : nullptr;
    const bool plainRead =
        entry && !entry->isFolder() && !entry->isRemoved() && !entry->isCached() && !(mode & kWriteBit);
    if (plainRead && !getArchivePath() && (getFlags() & kSeparateStreams)) return readEntryToMemory(entry);
    if (plainRead && entry->isEncoded() && entry->getStoredSize() > 0 && entry->getOffset() >= 0)
        return openDecoding(*entry, openEntryStream(entry));
    return FFileArchive::openReadStream(path, mode, error);
}

FStream* FResourceArchive::readEntryToMemory(FFileArchiveNode* node)
{
    auto* entry = dynamic_cast<FResourceEntry*>(node);
    if (!entry) return nullptr;
    Base::Thread::FGuard guard(lock);
    FStream* window = openEntryStream(entry);
    if (!window) return nullptr;
    auto* memory = new FMemoryStream;
    memory->setSize(entry->getStoredSize());
    bool complete = true;
    // 150000 stored bytes take reads of 65536, 65536 and 18928 when none comes up short. A read
    // that yields nothing ends the loop, and the partial copy is dropped.
    for (int64 done = 0; complete && done < entry->getStoredSize();)
    {
        const int64 left = entry->getStoredSize() - done;
        const int64 got = window->readRaw(memory->getData() + done, left > 0x10000 ? 0x10000 : int32(left));
        complete = got > 0;
        done += got;
    }
    window->release();
    if (!complete)
    {
        memory->release();
        return nullptr;
    }
    memory->rewind();
    if (!entry->isEncoded() || entry->getStoredSize() == 0) return memory;
    return openDecoding(*entry, memory);
}

int64 FResourceArchive::getStreamSize(FStream* stream)
{
    // A decoding stream knows its decoded size; a coding one has none to tell.
    if (auto* coded = dynamic_cast<FCompressionStream*>(stream))
    {
        int64 size = 0;
        return coded->getStreamSize(size) == kResultOk ? size : 0;
    }
    return FFileArchive::getStreamSize(stream);
}

// Registration

void FResourceArchive::registerFormat(uint32 tag, int16 version, bool isDefault)
{
    ArchiveFormatDesc::list().addLast(new ArchiveFormatDesc(tag, version, isDefault));
}

FFileType& FResourceArchive::fileType()
{
    // Built on the first call, so registration can use it whatever the order of static
    // initialisation.
    static FFileType type(u"Quelmarsh Resource File", macTypeCode("KVQF"), u"kvq", u"kvq");
    return type;
}

FFileType* FResourceArchive::detectHeader(unsigned char* bytes, int count)
{
    if (!bytes) return nullptr;
    // The search is bound by count, as the bytes need not end in a zero. A header line cut off
    // before its newline is not recognised.
    const void* end = std::memchr(bytes, '\n', size_t(count > 0 ? count : 0));
    if (!end) return nullptr;
    std::string line(reinterpret_cast<const char8*>(bytes), static_cast<const unsigned char*>(end) - bytes);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line + "\r\n" == kHeaderLine ? &fileType() : nullptr;
}

FResourceArchive* FResourceArchive::openFile(FPath* file)
{
    auto* archive = new FResourceArchive(file);
    if (archive->open()) return archive;
    archive->release();
    return nullptr;
}

namespace
{

bool registerResourceArchive()
{
    FFileType::registerType(&FResourceArchive::fileType());
    FFileType::registerDetector(&FResourceArchive::detectHeader);
    // The handler answers null when openFile fails, so a matching header alone does not yield a
    // file system.
    return FVFileSystem::registerHandler(&FResourceArchive::fileType(),
                                         [](FPath* file) -> FFileSystem*
                                         { return FResourceArchive::openFile(file); });
}

OneTimeProcedure resourceArchiveSetup(true, &registerResourceArchive, "FResourceArchive", 0);

} // namespace

} // namespace Quelmarsh
