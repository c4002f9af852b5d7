/*
 * Describes kinds of files, compares them, and converts them to and from fixed records, archives
 * and attributes. Equality needs one shared name only and compares with case, so it relies on the
 * setters and the loading methods to lower the texts first. Two registries made on demand serve
 * the lookups: one is searched with a probe type built from the text, the other runs its detector
 * functions over the first bytes of a stream. In both, registration order decides which answer
 * wins.
 */
#include "framework/filesystem/paths/ffiletype.h"
#include "framework/streams/archives/fattributes.h"

#include "base/tarray.h"
#include "cm/cmstringstream.h"
#include "framework/streams/farchive.h"
#include "framework/streams/fstream.h"

#include <cstring>
#include <memory>

namespace Quelmarsh
{

MetaClass FFileType::metaClassRecord("FFileType", &createCmObject<FFileType>, nullptr,
                                     &CmObject::metaClassRecord);

namespace
{

// A registry is made on first use and lives to the end of the process; emptying it
// frees its storage by putting a fresh array in its place.
template <class Element>
std::unique_ptr<TArray<Element>>& registry()
{
    // Each element type has its own static pointer, so the two registries are independent. The
    // pointer is tested on every call, not just the first, so a registry that was cleared comes
    // back empty at its next use.
    static std::unique_ptr<TArray<Element>> elements;
    if (!elements) elements = std::make_unique<TArray<Element>>(10);
    return elements;
}

// The reference is good only until clearTypes frees the array, so it is fetched anew for each use.
TArray<FFileType*>& typeRegistry()
{
    return *registry<FFileType*>();
}

TArray<FileTypeDetector>& detectorRegistry()
{
    return *registry<FileTypeDetector>();
}

// Empty texts never match; otherwise two types that both lack a MIME type would be equal because
// of it.
bool bothSetAndEqual(const String& a, const String& b)
{
    return !a.isEmpty() && !b.isEmpty() && a.compare(b, ConstString::kCaseSensitive) == 0;
}

// At most capacity - 1 bytes of the text in the system code page, zero-terminated;
// a text the code page cannot hold leaves the field empty.
void writeInCodePage(const String& text, char8* field, int32 capacity)
{
    field[0] = 0;
    String converted(text);
    if (converted.isEmpty() || !converted.toMultiByte(kCP_Default) || converted.isWideString()) return;
    // One byte is kept for the terminator: with a capacity of 32, a text of 40 bytes is cut to 31.
    int32 count = converted.length() < capacity - 1 ? converted.length() : capacity - 1;
    std::memcpy(field, converted.text8(), static_cast<size_t>(count));
    field[count] = 0;
}

// The field up to its zero or its end, from the system code page; empty when the
// conversion fails.
String readInCodePage(const char8* field, int32 capacity)
{
    // The count stops at the field's end, so a field filled to its last byte without a zero is
    // read whole and no further.
    auto count = static_cast<int32>(strnlen(field, static_cast<size_t>(capacity)));
    String text(field, kCP_Default, count, false);
    if (!text.isWideString()) text.assign(u"");
    return text;
}

// Restores one text of the archive form as UTF-16; 8-bit text is in the system code page.
bool readText(String& field, FArchive& archive)
{
    // Reading into a local leaves the field untouched when the read fails. A text that was read
    // but cannot be converted becomes empty and still counts as read.
    String text;
    if (!readStringFromArchive(text, archive)) return false;
    if (!text.isWideString() && !text.toWideString(kCP_Default)) text.assign(u"");
    field = text;
    return true;
}

} // namespace

FFileType::FFileType(const char16* name, int32 macType, const char16* dosType, const char16* unixType,
                     const char16* mimeType, const char16* uti)
    : macType(macType)
{
    // The setters turn null into empty and lower every text but the name, which equals depends on.
    setName(name);
    setDosType(dosType);
    setUnixType(unixType);
    setMimeType(mimeType);
    setUti(uti);
}

FFileType::FFileType(const FFileType& other)
    : CmObject(other), macType(other.macType), dosType(other.dosType), unixType(other.unixType),
      mimeType(other.mimeType), uti(other.uti), name(other.name)
{
}

FFileType::FFileType(const FileTypeInfo& info)
{
    fromInfo(info);
}

FFileType& FFileType::assign(const FFileType& other)
{
    if (&other == this) return *this;
    macType = other.macType;
    dosType = other.dosType;
    unixType = other.unixType;
    mimeType = other.mimeType;
    uti = other.uti;
    name = other.name;
    return *this;
}

void FFileType::assignLowered(String& field, const char16* text)
{
    field.assign(text ? text : u"");
    field.toLower();
}

void FFileType::clear()
{
    macType = 0;
    for (String* field : {&dosType, &unixType, &mimeType, &uti, &name})
        field->assign(u"");
}

bool FFileType::isDefined() const
{
    return macType != 0 || !dosType.isEmpty() || !unixType.isEmpty() || !mimeType.isEmpty() || !uti.isEmpty();
}

bool FFileType::equals(const FFileType& other) const
{
    // One match is enough, so equality does not carry over: a type with "txt" and "text/plain"
    // equals one that has only "txt" and one that has only "text/plain", yet those two differ from
    // each other.
    return bothSetAndEqual(uti, other.uti) || bothSetAndEqual(dosType, other.dosType) ||
           (macType != 0 && macType == other.macType) || bothSetAndEqual(unixType, other.unixType) ||
           bothSetAndEqual(mimeType, other.mimeType);
}

void FFileType::fromInfo(const FileTypeInfo& info)
{
    macType = info.macType;
    dosType = readInCodePage(info.extension, sizeof info.extension);
    dosType.toLower();
    name = readInCodePage(info.name, sizeof info.name);
    // Emptied so that names left from an earlier type cannot make this one equal to the wrong
    // type.
    for (String* field : {&unixType, &mimeType, &uti})
        field->assign(u"");
}

void FFileType::toInfo(FileTypeInfo& info) const
{
    info.macType = macType;
    writeInCodePage(dosType, info.extension, sizeof info.extension);
    writeInCodePage(name, info.name, sizeof info.name);
}

bool FFileType::isEqual(const CmObject* other) const
{
    // The class is checked before the cast; null or an object of an unrelated class is simply
    // unequal.
    return other && other->isTypeOf(getFClassID(), true) && equals(*static_cast<const FFileType*>(other));
}

// The form has no keys, so the order of code, DOS extension, Unix extension and name must stay the
// same as in restore.
bool FFileType::store(FArchive* archive)
{
    if (!archive || !archive->getStream()) return false;
    // The answer stays true; a write that falls short shows in the archive's status,
    // also when the stream itself cannot tell.
    bool written = archive->getStream()->writeInt32(macType) && writeStringToArchive(dosType, *archive) &&
                   writeStringToArchive(unixType, *archive) && writeStringToArchive(name, *archive);
    // The chain above stops at the first failed write, so the fields after it are not written.
    if (!written) archive->reportError(FArchive::kStreamFailed);
    archive->checkStream();
    return true;
}

bool FFileType::restore(FArchive* archive)
{
    if (!archive || !archive->getStream()) return false;
    int32 type = 0;
    bool read = archive->getStream()->readInt32(type);
    if (read)
    {
        // The fields are replaced one by one. If the Unix extension cannot be read, the type code
        // and DOS extension are already the new ones, the answer is still true, and only the
        // archive's status shows the failure.
        macType = type;
        read = readText(dosType, *archive) && readText(unixType, *archive) && readText(name, *archive);
        // readText keeps the case it finds, so the extensions are lowered here for equals.
        dosType.toLower();
        unixType.toLower();
    }
    if (!read) archive->reportError(FArchive::kStreamFailed);
    archive->checkStream();
    return true;
}

void FFileType::registerType(FFileType* type)
{
    if (type) typeRegistry().add(type);
}

void FFileType::registerDetector(FileTypeDetector detector)
{
    if (detector) detectorRegistry().add(detector);
}

FFileType* FFileType::findByExtension(const char16* text)
{
    // The probe carries the text as DOS extension, Unix extension and MIME type at once, so "TXT"
    // (lowered by the setters) and "text/plain" can both find the same type. Its Mac type 0 and
    // empty identifier take no part in the comparison, and a null or empty text finds nothing.
    FFileType probe(nullptr, 0, text, text, text);
    TArray<FFileType*>& types = typeRegistry();
    for (int32 i = 0; i < types.total(); ++i)
        if (probe.equals(*types.at(i))) return types.at(i);
    return nullptr;
}

FFileType* FFileType::detect(FStream& stream)
{
    const int64 position = stream.tell();
    unsigned char bytes[kDetectionBytes] = {};
    // A stream that cannot be rewound is treated like an empty one.
    int64 count = stream.rewind() ? stream.readRaw(bytes, kDetectionBytes) : 0;
    // The position is put back before the early return, so the stream is restored on that way out
    // too.
    stream.seek(position, FStream::kSeekSet);
    if (count < 1) return nullptr;

    TArray<FileTypeDetector>& detectors = detectorRegistry();
    // The first detector to answer wins. All share one buffer that is not const, so a detector
    // that wrote to it would change what the next one sees.
    for (int32 i = 0; i < detectors.total(); ++i)
        if (FFileType* found = detectors.at(i)(bytes, static_cast<int>(count))) return found;
    return nullptr;
}

void FFileType::clearTypes()
{
    // Frees the array of pointers only; the types themselves stay with their registrants.
    registry<FFileType*>().reset();
}

void FFileType::clearDetectors()
{
    registry<FileTypeDetector>().reset();
}

const FFileType& FFileType::textFile()
{
    static const FFileType type(u"Text File", macTypeCode("TEXT"), u"txt", u"txt", u"text/plain");
    return type;
}

bool FFileType::storeAttributes(FAttributes* attributes)
{
    if (!attributes) return false;
    if (macType != 0) attributes->setInt("MacType", macType);
    if (!dosType.isEmpty()) attributes->setString("DosType", dosType, true);
    if (!unixType.isEmpty()) attributes->setString("UnixType", unixType, true);
    if (!name.isEmpty()) attributes->setString("Name", name, true);
    return true;
}

bool FFileType::restoreAttributes(FAttributes* attributes)
{
    if (!attributes) return false;
    attributes->getInt32("MacType", macType);
    String text;
    // The setters are used so that loaded extensions are lowered like any others.
    if (attributes->getString("DosType", text)) setDosType(text.text16());
    if (attributes->getString("UnixType", text)) setUnixType(text.text16());
    if (attributes->getString("Name", text)) setName(text.text16());
    return true;
}

} // namespace Quelmarsh
