#pragma once

#include "base/fstring.h"
#include "cm/cmobject.h"
#include "framework/filesystem/paths/ipath.h"

namespace Quelmarsh
{

class FFileType;
class FStream;

// Recognises a file from its first bytes: a registered type, or null.
using FileTypeDetector = FFileType* (*)(unsigned char* bytes, int count);

// A four-character type code, the first character in the most significant byte.
constexpr int32 macTypeCode(const char8 (&code)[5])
{
    return static_cast<int32>((uint32(uint8(code[0])) << 24) | (uint32(uint8(code[1])) << 16) |
                              (uint32(uint8(code[2])) << 8) | uint32(uint8(code[3])));
}

// One kind of file under every name the platforms give it: a Mac type code, the DOS
// and Unix extensions (without '.'), a MIME type, a uniform type identifier and a
// display name. Extensions, MIME type and identifier are kept lower-cased, the name
// as given. Two types are equal when they share any of the names (the display name
// aside), so a type found by extension equals one found by MIME type.
//
// The class keeps two process-wide registries that start-up code fills before
// other threads look them up; neither is locked. The type registry holds plain
// pointers to types that their registrants keep alive; it keeps duplicates, and a
// lookup answers the first registration that matches. Of the two "Quelmarsh XML
// File" types (the framework's with Mac type 'TEXT' and the server's without one)
// the one registered first is therefore the one every extension lookup finds.
class FFileType : public CmObject
{
public:
    QM_DECLARE_CM_CLASS(FFileType, CmObject)

    FFileType() = default;
    // Null texts are empty.
    FFileType(const char16* name, int32 macType, const char16* dosType, const char16* unixType,
              const char16* mimeType = nullptr, const char16* uti = nullptr);
    FFileType(const FFileType& other);
    explicit FFileType(const FileTypeInfo& info);
    FFileType& operator=(const FFileType& other) { return assign(other); }

    FFileType& assign(const FFileType& other);

    int32 getMacType() const { return macType; }
    void setMacType(int32 type) { macType = type; }
    const String& getDosType() const { return dosType; }
    void setDosType(const char16* text) { assignLowered(dosType, text); }
    const String& getUnixType() const { return unixType; }
    void setUnixType(const char16* text) { assignLowered(unixType, text); }
    const String& getMimeType() const { return mimeType; }
    void setMimeType(const char16* text) { assignLowered(mimeType, text); }
    const String& getUti() const { return uti; }
    void setUti(const char16* text) { assignLowered(uti, text); }
    const String& getName() const { return name; }
    void setName(const char16* text) { name.assign(text ? text : u""); }

    // Mac type 0 and the five texts empty.
    void clear();
    // Any name but the display name set.
    bool isDefined() const;
    // Equal identifiers, DOS extensions, Mac types, Unix extensions or MIME types,
    // each only when both sides have one.
    bool equals(const FFileType& other) const;

    // Mac type, DOS extension and name from the record (the system code page); the
    // other texts empty.
    void fromInfo(const FileTypeInfo& info);
    void toInfo(FileTypeInfo& info) const;
    bool equalsInfo(const FileTypeInfo& info) const { return equals(FFileType(info)); }

    bool isEqual(const CmObject* other) const override;
    // Mac type, DOS and Unix extension and name; MIME type and identifier are not
    // part of the form, and restoring leaves them as they were.
    bool restore(FArchive* archive) override;
    bool store(FArchive* archive) override;
    // "MacType" (when not 0), "DosType", "UnixType" and "Name" (when not empty);
    // restoring leaves the fields whose keys are missing as they are.
    bool storeAttributes(FAttributes* attributes) override;
    bool restoreAttributes(FAttributes* attributes) override;
    FFileType* clone() const override { return new FFileType(*this); }

    // The type must outlive the registry.
    static void registerType(FFileType* type);
    static void registerDetector(FileTypeDetector detector);
    // The first registered type equal to a type whose extensions and MIME type are
    // the text; null for none.
    static FFileType* findByExtension(const char16* text);
    // Shows the first 1024 bytes of the stream to each detector in turn and leaves
    // the stream where it stood; null when the stream is empty or no detector knows it.
    static FFileType* detect(FStream& stream);
    static void clearTypes();
    static void clearDetectors();
    // "Text File": 'TEXT', txt, text/plain. Not in the type registry.
    static const FFileType& textFile();

    static constexpr int32 kDetectionBytes = 1024;

private:
    static void assignLowered(String& field, const char16* text);

    int32 macType = 0;
    String dosType;
    String unixType;
    String mimeType;
    String uti;
    String name;
};

} // namespace Quelmarsh
