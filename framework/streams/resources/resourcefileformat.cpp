/*
 * Turns names, directory records and the trailer into bytes and back, and maps version numbers to
 * tags. The writing side appends to a string and the reading side walks a byte range with a
 * position, both through the same pair of little-endian helpers, so field order and widths must
 * change on both sides together. Formats added at run time sit in one process-wide list that both
 * tag lookups consult.
 */
#include "framework/streams/resources/resourcefileformat.h"

#include "cm/cmlinkedlist.h"

#include <cctype>
#include <cstring>

namespace Quelmarsh
{

CmLinkedList& ArchiveFormatDesc::list()
{
    struct OwningList : CmLinkedList
    {
        OwningList() { setOwnership(kOwned); }
    };
    // Built on the first call, so code that registers during start-up finds it ready whatever the
    // order of static initialisation.
    static OwningList formats;
    return formats;
}

namespace ResourceFile
{
namespace
{

constexpr char8 kUtf8Mark[] = "\xEF\xBB\xBF";

template <class Visit>
void forEachFormat(Visit visit)
{
    CmIterator* formats = ArchiveFormatDesc::list().newIterator();
    while (!formats->atEnd())
        if (visit(*static_cast<ArchiveFormatDesc*>(formats->next()))) break;
    delete formats;
}

void putLittleEndian(std::string& out, uint64 value, int32 width)
{
    for (int32 i = 0; i < width; ++i)
        out.push_back(static_cast<char>(uint8(value >> (8 * i))));
}

uint64 getLittleEndian(const uint8* bytes, int32 width)
{
    uint64 value = 0;
    for (int32 i = width - 1; i >= 0; --i)
        value = (value << 8) | bytes[i];
    return value;
}

} // namespace

int32 versionOfTag(uint32 tag)
{
    // Built-in tags are matched first, so a registered format cannot give them another version.
    if (tag == kTagVersion1) return 1;
    if (tag == kTagVersion2) return 2;
    if (tag == kTagVersion3) return 3;
    int32 version = 0;
    forEachFormat(
        [&](const ArchiveFormatDesc& format)
        {
            if (format.tag != tag || format.version == 0) return false;
            version = format.version;
            return true;
        });
    return version;
}

uint32 tagForVersion(int32 version)
{
    // A version other than 1 or 2 starts out with the version 3 tag; a registered default of the
    // same version replaces whichever was picked.
    uint32 tag = version == 1 ? kTagVersion1 : version == 2 ? kTagVersion2 : kTagVersion3;
    forEachFormat(
        [&](const ArchiveFormatDesc& format)
        {
            if (!format.isDefault || format.version != version) return false;
            tag = format.tag;
            return true;
        });
    return tag;
}

bool Trailer::engineClassId(FUID& id) const
{
    char8 text[kEngineIdSize + 1] = {};
    for (int32 i = 0; i < kEngineIdSize; ++i)
    {
        // A trailer without an engine holds zero bytes here, so the first one already ends the
        // attempt.
        if (!std::isxdigit(static_cast<unsigned char>(engineId[i]))) return false;
        text[i] = engineId[i];
    }
    return id.fromString(text) && id.isValid();
}

void Trailer::setEngineClassId(const FUID* id)
{
    char8 text[kEngineIdSize + 1] = {};
    if (id) id->toString(text);
    std::memcpy(engineId, text, kEngineIdSize);
}

std::string Trailer::bytes(int32 size) const
{
    std::string out;
    if (size == kLongTrailerSize) out.append(engineId, kEngineIdSize);
    putLittleEndian(out, uint32(directorySize), 4);
    putLittleEndian(out, uint32(entryCount), 4);
    putLittleEndian(out, uint32(trailerSize), 4);
    putLittleEndian(out, tag, 4);
    return out;
}

void Trailer::parse(const uint8* bytes, int32 size)
{
    // The id leads the long form, so after skipping it both sizes share one layout.
    if (size == kLongTrailerSize)
    {
        std::memcpy(engineId, bytes, kEngineIdSize);
        bytes += kEngineIdSize;
    }
    directorySize = int32(getLittleEndian(bytes, 4));
    entryCount = int32(getLittleEndian(bytes + 4, 4));
    trailerSize = int32(getLittleEndian(bytes + 8, 4));
    tag = uint32(getLittleEndian(bytes + 12, 4));
}

std::string encodeName(const String& name)
{
    String copy(name);
    if (copy.isAsciiString())
    {
        copy.toMultiByte(kCP_Utf8);
        return copy.text8() ? std::string(copy.text8()) : std::string();
    }
    copy.toMultiByte(kCP_Utf8);
    return std::string(kUtf8Mark) + (copy.text8() ? copy.text8() : "");
}

String decodeName(const char8* bytes, int32 length)
{
    String name;
    if (length >= 3 && std::memcmp(bytes, kUtf8Mark, 3) == 0)
    {
        const std::string utf8(bytes + 3, size_t(length - 3));
        name.fromUTF8(utf8.c_str());
        return name;
    }
    name.assign(bytes, length, false);
    name.toWideString(0);
    return name;
}

bool appendRecord(std::string& directory, const Record& record, bool wideFields)
{
    const std::string name = encodeName(record.name);
    // Checked before the first byte goes out, so a refused record leaves the directory unchanged.
    if (int64(name.size()) > kMaxNameBytes) return false;
    const int32 width = wideFields ? 8 : 4;
    putLittleEndian(directory, record.flags, 4);
    putLittleEndian(directory, uint64(record.offset), width);
    putLittleEndian(directory, uint64(record.storedSize), width);
    // With narrow fields a plain a.txt takes 4 + 4 + 4 + 6 = 18 bytes, the name's closing zero
    // included; encoded and with wide fields it takes 4 + 8 + 8 + 8 + 6 = 34.
    if (record.flags & kEncoded) putLittleEndian(directory, uint64(record.decodedSize), width);
    directory.append(name);
    directory.push_back('\0');
    return true;
}

bool RecordReader::readNumber(int64& value, int32 width)
{
    if (size - position < width) return false;
    const uint64 raw = getLittleEndian(bytes + position, width);
    // Four-byte values keep their sign: 0xFFFFFFFF becomes -1, so offsets and sizes from a
    // directory can come out negative.
    value = width == 4 ? int64(int32(uint32(raw))) : int64(raw);
    position += width;
    return true;
}

bool RecordReader::next(Record& record)
{
    const int32 width = wide ? 8 : 4;
    int64 flags = 0;
    if (!readNumber(flags, 4) || !readNumber(record.offset, width) || !readNumber(record.storedSize, width))
        return false;
    record.flags = uint32(flags);
    // Plain records carry no decoded size, so the stored one stands in.
    record.decodedSize = record.storedSize;
    if ((record.flags & kEncoded) && !readNumber(record.decodedSize, width)) return false;

    const auto* start = reinterpret_cast<const char8*>(bytes + position);
    const void* end = std::memchr(start, 0, size_t(size - position));
    if (!end) return false;
    const int64 length = static_cast<const char8*>(end) - start;
    record.name = decodeName(start, int32(length < kMaxNameBytes ? length : kMaxNameBytes));
    // Moves past the whole name and its zero even when only 2047 bytes were kept, so the next
    // record starts at the right byte.
    position += length + 1;
    return true;
}

} // namespace ResourceFile
} // namespace Quelmarsh
