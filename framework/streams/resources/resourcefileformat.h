#pragma once

#include "base/fstring.h"
#include "base/fuid.h"
#include "cm/cmobject.h"

#include <string>

namespace Quelmarsh
{

class CmLinkedList;
class FStream;

// One container format that a program adds to the built-in ones: its tag (the four
// bytes at the end of the file, read as a little-endian word), the version that
// decides trailer size and field width, and whether writers of that version use it.
class ArchiveFormatDesc : public CmObject
{
public:
    QM_DECLARE_CLASS(ArchiveFormatDesc, CmObject)

    ArchiveFormatDesc(uint32 tag, int16 version, bool isDefault)
        : tag(tag), version(version), isDefault(isDefault)
    {
    }
    ArchiveFormatDesc* clone() const override { return new ArchiveFormatDesc(tag, version, isDefault); }

    const uint32 tag;
    const int16 version;
    const bool isDefault;

    // The process-wide list, empty unless something registers; it owns its entries.
    // Filled at start-up, read without a lock.
    static CmLinkedList& list();
};

// The KVQ resource file: a header line, the entries' bytes one after the other, a
// directory of records in pre-order and a trailer at the very end. All integers are
// little-endian; offsets are absolute positions in the file.
namespace ResourceFile
{

inline constexpr char8 kHeaderLine[] = "Quelmarsh Resource File\r\n";
constexpr int32 kHeaderSize = 25;
// The header check reads at most this many bytes of the first line.
constexpr int32 kMaxHeaderLine = 2046;
// Longest stored name in bytes (with the UTF-8 mark); readers cut longer ones.
constexpr int32 kMaxNameBytes = 2047;
constexpr int32 kShortTrailerSize = 16;
constexpr int32 kLongTrailerSize = 48;
constexpr int32 kEngineIdSize = 32;
constexpr int64 kLargest32 = 2147483647;
// Deeper folders mark a damaged directory.
constexpr int32 kMaxFolderDepth = 256;

enum RecordFlags : uint32
{
    kFolder = 0x1,
    kFile = 0x2,
    kEncoded = 0x4, // stored through the engine; the decoded size follows
    kUtf8Names = 0x8,
};

constexpr uint32 tagOf(const char8 (&text)[5])
{
    return uint32(uint8(text[0])) | (uint32(uint8(text[1])) << 8) | (uint32(uint8(text[2])) << 16) |
           (uint32(uint8(text[3])) << 24);
}

constexpr uint32 kTagVersion1 = tagOf("KVQF");
constexpr uint32 kTagVersion2 = tagOf("KVQ2");
constexpr uint32 kTagVersion3 = tagOf("KVQ3");

inline int32 trailerSizeFor(int32 version)
{
    return version == 1 ? kShortTrailerSize : kLongTrailerSize;
}
// Versions from 3 on record offsets and sizes in 64 bits.
inline bool hasWideFields(int32 version)
{
    return version >= 3;
}

// The version a tag stands for: a built-in tag, else a registered format whose
// version is not 0; 0 for an unknown tag.
int32 versionOfTag(uint32 tag);
// The tag a writer of the version puts down: the first registered default format of
// that version, else the built-in one.
uint32 tagForVersion(int32 version);

// What the last bytes of the file say.
struct Trailer
{
    int32 directorySize = 0;
    int32 entryCount = 0;
    int32 trailerSize = kShortTrailerSize;
    uint32 tag = kTagVersion1;
    // 32 hex digits, or 32 zero bytes for none; only in the 48-byte form.
    char8 engineId[kEngineIdSize] = {};

    // The engine's class id, when the text is exactly 32 hex digits of a non-zero id.
    bool engineClassId(FUID& id) const;
    void setEngineClassId(const FUID* id);
    // The trailer of the given byte size, as it stands in the file.
    std::string bytes(int32 size) const;
    // Reads the fields of a trailer of the given size from its bytes.
    void parse(const uint8* bytes, int32 size);
};

// One directory record.
struct Record
{
    uint32 flags = 0;
    int64 offset = 0;
    int64 storedSize = 0;
    int64 decodedSize = 0;
    String name;
};

// The stored form of a name: ASCII as it is, anything else the UTF-8 mark and UTF-8.
std::string encodeName(const String& name);
// Text after the UTF-8 mark is UTF-8, other text is in the system code page.
String decodeName(const char8* bytes, int32 length);

// Appends a record; false when its stored name would exceed kMaxNameBytes.
bool appendRecord(std::string& directory, const Record& record, bool wideFields);

// Reads records from a directory held in memory; nothing outside it is touched.
class RecordReader
{
public:
    RecordReader(const uint8* bytes, int64 size, bool wideFields) : bytes(bytes), size(size), wide(wideFields)
    {
    }

    // The next record; false when the directory ends before it does.
    bool next(Record& record);
    bool atEnd() const { return position >= size; }

private:
    bool readNumber(int64& value, int32 width);

    const uint8* bytes;
    int64 size;
    int64 position = 0;
    bool wide;
};

} // namespace ResourceFile

} // namespace Quelmarsh
