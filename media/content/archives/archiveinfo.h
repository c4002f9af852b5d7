#pragma once

#include "base/fstring.h"
#include "cm/cmuid.h"
#include "framework/services/attributeslot.h"

namespace Quelmarsh
{
class CmContainer;
class FPath;
class FStream;
} // namespace Quelmarsh

namespace Quelmarsh::QmMedia
{

// The description a content archive carries of itself: identity, version, names,
// maker and a few flags, all kept as texts (8-bit or UTF-16, as they were set), plus
// the identity parsed from "GUID" and a sorted list of additional 8-bit attributes.
//
// Flags and versions are read as the first decimal integer in their text. An identity
// text counts only when it is exactly 32 hexadecimal digits; anything else leaves the
// identity as it was. Two descriptions are the same archive when their identities are
// equal; the identity comparison gives 0 or -1 and no order.
//
// Stored as an attribute list in a fixed key order (see storeAttributes); in XML under
// the root "ArchiveInfo". No lock: its holder decides which thread uses it.
class ArchiveInfo : public CmObject
{
public:
    QM_DECLARE_CM_CLASS(ArchiveInfo, CmObject)

    // The texts, in their storing order.
    enum Field : int32
    {
        kArchiveInfoVersion,
        kGuid,
        kVersion,
        kShortName,
        kLongName,
        kShortFamilyName,
        kLongFamilyName,
        kManufacturer,
        kWebsite,
        kComment,
        kOptional,
        kVarnholdVersion,
        kBinaryFlags,
        kBrowseable,
        kProductFamilyName,
        kSubstitute,
        kSpecification,
        kSpecificationVersion,
        kCreationDateTime,
        kCreatorApplicationName,
        kCreatorApplicationVersion,
        kContentSetGuid,
        kFieldCount
    };

    static constexpr const char8* kXmlRoot = "ArchiveInfo";
    static constexpr const char8* kAdditionalAttributes = "Additional Attributes";
    // The format version from which "ProductFamilyName" is written.
    static constexpr int64 kProductFamilyFormat = 7;

    // Every text empty, the identity zero.
    ArchiveInfo() = default;
    // A full copy, the additional attributes included.
    ArchiveInfo(const ArchiveInfo& other);
    ArchiveInfo& operator=(const ArchiveInfo&) = delete;
    ~ArchiveInfo() override;

    // A new description with the defaults and a new random identity; one reference
    // for the caller. Not valid until both names are set.
    static ArchiveInfo* createDefault();

    // The key a field is stored under.
    static const char8* keyOf(Field field);

    const String& get(Field field) const { return fields[field]; }
    // Setting "GUID" sets the text only; the identity follows on restoring.
    void set(Field field, const String& text) { fields[field] = text; }

    // The identity object.
    const CmUID& getUID() const { return uid; }
    // Sets the identity and "GUID" to its 32 upper-case digits.
    void setUID(const FUID& id);

    // A field read as the first decimal integer in its text; 0 when it holds none.
    int64 readInteger(Field field) const;

    bool isEqual(const CmObject* other) const override { return compare(other) == 0; }
    // 0 for another description with the same identity, -1 in every other case.
    int32 compare(const CmObject* other) const override;
    // The binary form of the attribute list that storeAttributes fills.
    bool restore(FArchive* archive) override;
    bool store(FArchive* archive) override;
    // Writes the keys in their order: "ArchiveInfoVersion" to "Browseable"; then
    // "Additional Attributes" when there is one; "ProductFamilyName" from format 7 on;
    // "Substitute" (normalised first); "Specification" and "SpecificationVersion" only
    // when the archive names one; then the creation time, the creator's name and
    // version and "ContentSetGUID". Always true.
    bool storeAttributes(FAttributes* attributes) override;
    // Reads every key whatever the format says; a missing key leaves its field alone.
    // Always true.
    bool restoreAttributes(FAttributes* attributes) override;
    ArchiveInfo* clone() const override { return new ArchiveInfo(*this); }

    // 1, 0 or -1 by the "Version" numbers (major + minor/10 + patch/1000 as 32-bit
    // floats, the minor at most 9, the patch at most 99); -1 when the other is no
    // description or either version cannot be read.
    virtual int32 compareVersion(const CmObject* other) const;
    // The creation times compared as texts when both are set; 0 otherwise.
    virtual int32 compareCreationDate(const CmObject* other) const;

    // XML under the root "ArchiveInfo", through the virtual storeAttributes, so a
    // derived record adds its own keys; writeOwnXml writes only this class's keys.
    bool writeXml(FStream* stream);
    bool writeOwnXml(FStream* stream);
    // False when the root cannot be read; the fields then stay as they were.
    bool readXml(FStream* stream);
    // The file is written under a new name beside the target and renamed over it, so
    // a failed write leaves the previous file whole.
    bool saveFile(FPath* path);
    bool loadFile(FPath* path);

    // A valid identity, and "Version", "ShortName" and "LongName" set.
    bool isValid() const;
    bool isBrowseable() const;
    // "Browseable" empty or reading as 1.
    bool isBrowseableFlagSet() const;

    // Adds to the container, in their order, the identities that "Substitute" names,
    // each as a new CmUID whose reference the container takes over (let it own them).
    void getSubstitutes(CmContainer& target) const;
    // Rewrites "Substitute" as its identities in upper case, joined by ", ".
    void normalizeSubstitute();

    // Creates the list and the entry when missing.
    void setAdditionalAttribute(const char8* name, const char8* text);
    // Null when the list or the name is missing.
    const char8* getAdditionalAttribute(const char8* name) const;

    // Records the running application as the creator, and the present UTC time.
    void stampCreator();
    // "<version>[ build <build>] MAC": the creator version text of an application.
    static String creatorVersionText(const String& version, const String& build);
    // A new random identity as 32 upper-case hexadecimal digits.
    static void newGuidText(String& text);

private:
    bool writeXmlWith(FStream* stream, bool ownKeysOnly);
    // The keys of the description alone.
    bool storeOwnAttributes(FAttributes* attributes);

    String fields[kFieldCount];
    CmUID uid;
    AttributeSlot::Slot additional = nullptr;
};

// The 16 bytes of an identity text of exactly 32 hexadecimal digits (either case);
// false, the id untouched, for any other text.
bool parseArchiveId(const String& text, FUID& id);

} // namespace Quelmarsh::QmMedia
