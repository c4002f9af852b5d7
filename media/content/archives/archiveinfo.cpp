/*
 * Keeps an archive's description as an array of texts indexed by field, and converts it to and
 * from an attribute list, which is then written as binary or XML. Storing runs through
 * storeOwnAttributes, which fixes the key order; reading runs through restoreAttributes. The
 * identity is held twice, as the "GUID" text and parsed in uid. Comparison, validity and the
 * catalogue lookups use the parsed one, which only setUID and restoreAttributes bring in line with
 * the text.
 */
#include "media/content/archives/archiveinfo.h"

#include "cm/cmarray.h"
#include "cm/cmorderedarray.h"
#include "cm/cmstring.h"
#include "core/applicationinfo.h"
#include "framework/services/applicationinfo.h"
#include "framework/services/fidattribute.h"
#include "framework/services/uformatedvalue.h"
#include "framework/streams/archives/fattributes.h"
#include "framework/streams/archives/fxmlarchive.h"
#include "media/content/archives/archivecatalogue.h"
#include "media/content/archives/replacefile.h"
#include "media/model/variantvalues.h"

namespace Quelmarsh::QmMedia
{

MetaClass ArchiveInfo::metaClassRecord("ArchiveInfo", &createCmObject<ArchiveInfo>, nullptr,
                                       &CmObject::metaClassRecord);

namespace
{

// Indexed by Field, so the order must follow the enum exactly: kVersion is 2 and finds "Version".
// A field added in one place only would shift the keys behind it or leave a null at the end.
constexpr const char8* kKeys[ArchiveInfo::kFieldCount] = {
    "ArchiveInfoVersion",
    "GUID",
    "Version",
    "ShortName",
    "LongName",
    "ShortFamilyName",
    "LongFamilyName",
    "Manufacturer",
    "Website",
    "Comment",
    "Optional",
    "VarnholdVersion",
    "BinaryFlags",
    "Browseable",
    "ProductFamilyName",
    "Substitute",
    "Specification",
    "SpecificationVersion",
    "CreationDateTime",
    "CreatorApplicationName",
    "CreatorApplicationVersion",
    "ContentSetGUID",
};

// An empty text is stored as an empty value, never as a missing one.
void storeText(FAttributes& attributes, ArchiveInfo::Field field, const String& text)
{
    if (text.isEmpty())
        attributes.setText8(ArchiveInfo::keyOf(field), "");
    else
        attributes.setString(ArchiveInfo::keyOf(field), text, true);
}

void storeRange(FAttributes& attributes, const ArchiveInfo& info, ArchiveInfo::Field first,
                ArchiveInfo::Field last)
{
    // Both ends are included and the enum order is the storing order: kCreationDateTime (18) to
    // kContentSetGuid (21) writes four keys.
    for (int32 field = first; field <= last; ++field)
        storeText(attributes, ArchiveInfo::Field(field), info.get(ArchiveInfo::Field(field)));
}

// The identities of "Substitute", in their order.
std::vector<FUID> substituteIds(const String& substitute)
{
    // Parts that are no identity are dropped without notice, while duplicates stay. An empty text
    // gives an empty list.
    std::vector<FUID> ids;
    String wide(substitute);
    if (wide.isEmpty() || !wide.toWideString()) return ids;
    CmArray parts;
    parts.setOwnership(CmContainer::kOwned);
    splitText(wide.text16(), parts, u',', true, false);
    for (int32 i = 0; i < parts.getCount(); ++i)
    {
        FUID id;
        if (parseArchiveId(*static_cast<CmString*>(parts.at(i)), id)) ids.push_back(id);
    }
    return ids;
}

} // namespace

bool parseArchiveId(const String& text, FUID& id)
{
    // The id parser checks the length only; anything but hex digits is refused here.
    constexpr int32 kDigits = 32;
    if (text.length() != kDigits) return false;
    // One more than the 32 digits and zeroed, so the text is already terminated when the id parser
    // reads it.
    char8 digits[kDigits + 1] = {};
    String copy(text);
    for (int32 i = 0; i < kDigits; ++i)
    {
        const char16 unit = copy.getChar16(i);
        const bool hex = (unit >= u'0' && unit <= u'9') || (unit >= u'a' && unit <= u'f') ||
                         (unit >= u'A' && unit <= u'F');
        // Leaving here, before fromString, is what keeps the caller's id untouched. Past this
        // check the unit is plain ASCII, so narrowing it to 8 bits loses nothing.
        if (!hex) return false;
        digits[i] = static_cast<char8>(unit);
    }
    return id.fromString(digits);
}

ArchiveInfo::ArchiveInfo(const ArchiveInfo& other) : CmObject(), uid(other.uid)
{
    for (int32 field = 0; field < kFieldCount; ++field)
        fields[field] = other.fields[field];
    // The additional attributes are cloned, not shared, because each description releases its own
    // list and may change it.
    if (other.additional) additional = other.additional->clone();
}

ArchiveInfo::~ArchiveInfo()
{
    AttributeSlot::release(additional);
}

ArchiveInfo* ArchiveInfo::createDefault()
{
    auto* info = new ArchiveInfo;
    // Format 3 is below kProductFamilyFormat (7), so a description made here is stored without
    // "ProductFamilyName" until the format is raised.
    info->set(kArchiveInfoVersion, String("3"));
    FUID id;
    id.generate();
    // Goes through setUID because set(kGuid, ...) would change the text and leave the parsed
    // identity zero.
    info->setUID(id);
    info->set(kVersion, String("1"));
    info->set(kManufacturer, String("Quelmarsh GmbH"));
    info->set(kWebsite, String(ArchiveCatalogue::kDefaultWebsite));
    info->set(kOptional, String("1"));
    info->set(kBinaryFlags, String("00000000000000000000000000000000"));
    info->set(kBrowseable, String("1"));
    return info;
}

const char8* ArchiveInfo::keyOf(Field field)
{
    return field >= 0 && field < kFieldCount ? kKeys[field] : "";
}

void ArchiveInfo::setUID(const FUID& id)
{
    // Only the identity part of the CmUID is assigned; the object that getUID hands out stays the
    // same one.
    static_cast<FUID&>(uid) = id;
    char8 text[33] = {};
    uid.toString(text);
    fields[kGuid].assign(text);
}

int64 ArchiveInfo::readInteger(Field field) const
{
    int64 value = 0;
    // A text without a number and the text "0" both give 0, so a caller that must tell them apart
    // has to look at the text itself.
    if (!fields[field].scanInt64(value, 0, true)) return 0;
    return value;
}

int32 ArchiveInfo::compare(const CmObject* other) const
{
    if (!other || !other->isTypeOf(getFClassID(), true)) return -1;
    return static_cast<const FUID&>(uid) == static_cast<const ArchiveInfo*>(other)->uid ? 0 : -1;
}

bool ArchiveInfo::restore(FArchive* archive)
{
    auto* list = new FAttributes;
    // A failed load skips restoreAttributes, so the fields keep their values. The list is released
    // either way.
    const bool restored = list->loadBinary(archive) && restoreAttributes(list);
    list->release();
    return restored;
}

bool ArchiveInfo::store(FArchive* archive)
{
    auto* list = new FAttributes;
    const bool stored = storeAttributes(list) && list->saveBinary(archive);
    list->release();
    return stored;
}

bool ArchiveInfo::storeAttributes(FAttributes* attributes)
{
    // The work sits in a non-virtual method so that writeOwnXml can reach it without running a
    // derived class's override.
    return storeOwnAttributes(attributes);
}

bool ArchiveInfo::storeOwnAttributes(FAttributes* attributes)
{
    if (!attributes) return false;
    storeRange(*attributes, *this, kArchiveInfoVersion, kBrowseable);
    if (additional && additional->getCount() > 0)
        attributes->storeAdditionalAttributes(additional, kAdditionalAttributes);
    // Format "3" skips the key; "7" writes it, even when the name is empty.
    if (readInteger(kArchiveInfoVersion) >= kProductFamilyFormat)
        storeText(*attributes, kProductFamilyName, fields[kProductFamilyName]);
    // This changes the object itself: after storing, the field holds the normalised text, so
    // storing is not a read-only step.
    normalizeSubstitute();
    storeText(*attributes, kSubstitute, fields[kSubstitute]);
    // The specification's name decides for both keys; a version without a name is not stored.
    if (!fields[kSpecification].isEmpty())
        storeRange(*attributes, *this, kSpecification, kSpecificationVersion);
    storeRange(*attributes, *this, kCreationDateTime, kContentSetGuid);
    return true;
}

bool ArchiveInfo::restoreAttributes(FAttributes* attributes)
{
    if (!attributes) return true;
    // Fields whose keys are missing keep their texts, so reading into a used description merges
    // the two rather than replacing the first.
    for (int32 field = 0; field < kFieldCount; ++field)
        attributes->getString(kKeys[field], fields[field]);
    if (attributes->contains(kAdditionalAttributes))
        attributes->restoreAdditionalAttributes(additional, kAdditionalAttributes);
    // Must follow the loop, which reads the "GUID" text. When that text is malformed, uid keeps
    // its earlier identity.
    parseArchiveId(fields[kGuid], uid);
    return true;
}

int32 ArchiveInfo::compareVersion(const CmObject* other) const
{
    if (!other || !other->isTypeOf(getFClassID(), true)) return -1;
    float mine = 0;
    float theirs = 0;
    // By the scheme in the header, "1.2.5" reads as 1 + 0.2 + 0.005 = 1.205 and so is newer than
    // "1.2". The -1 for an unreadable version looks the same as the one for an older version.
    if (!UFormatedValue::versionToFloat(fields[kVersion], mine) ||
        !UFormatedValue::versionToFloat(static_cast<const ArchiveInfo*>(other)->fields[kVersion], theirs))
        return -1;
    if (mine == theirs) return 0;
    return mine > theirs ? 1 : -1;
}

int32 ArchiveInfo::compareCreationDate(const CmObject* other) const
{
    if (!other || !other->isTypeOf(getFClassID(), true)) return 0;
    const String& mine = fields[kCreationDateTime];
    const String& theirs = static_cast<const ArchiveInfo*>(other)->fields[kCreationDateTime];
    if (mine.isEmpty() || theirs.isEmpty()) return 0;
    // A text comparison follows time only while both texts share one layout with the largest unit
    // first.
    return mine.compare(theirs, ConstString::kCaseSensitive);
}

bool ArchiveInfo::writeXml(FStream* stream)
{
    return writeXmlWith(stream, false);
}

bool ArchiveInfo::writeOwnXml(FStream* stream)
{
    return writeXmlWith(stream, true);
}

bool ArchiveInfo::writeXmlWith(FStream* stream, bool ownKeysOnly)
{
    if (!stream) return false;
    auto* list = new FAttributes;
    // The virtual call lets a derived record add its keys; the other branch stays with this
    // class's keys.
    bool written = ownKeysOnly ? storeOwnAttributes(list) : storeAttributes(list);
    if (written)
    {
        FXmlArchive archive(stream, FXmlArchive::kWriting);
        written = archive.write(kXmlRoot, *list);
    }
    list->release();
    return written;
}

bool ArchiveInfo::readXml(FStream* stream)
{
    if (!stream) return false;
    auto* list = new FAttributes;
    bool read = false;
    {
        FXmlArchive archive(stream, FXmlArchive::kReading);
        read = archive.read(kXmlRoot, *list);
    }
    // The fields are touched only after the whole root was read, which keeps them unchanged on
    // failure.
    if (read) restoreAttributes(list);
    list->release();
    return read;
}

bool ArchiveInfo::saveFile(FPath* path)
{
    return replaceFile(path, [this](FStream* stream) { return writeXml(stream); });
}

bool ArchiveInfo::loadFile(FPath* path)
{
    return readFile(path, [this](FStream* stream) { return readXml(stream); });
}

bool ArchiveInfo::isValid() const
{
    return uid.isValid() && !fields[kVersion].isEmpty() && !fields[kShortName].isEmpty() &&
           !fields[kLongName].isEmpty();
}

bool ArchiveInfo::isBrowseable() const
{
    // The flag picks which catalogue list may overrule it: when off, only the first list can turn
    // browsing on; when on, only the second can turn it off.
    if (!isBrowseableFlagSet()) return ArchiveCatalogue::isBrowseableDespiteFlag(uid);
    return !ArchiveCatalogue::isNeverBrowseable(uid);
}

bool ArchiveInfo::isBrowseableFlagSet() const
{
    // An empty text counts as set, so descriptions without the key are browseable by default. "0",
    // "2" or a text without a number count as off.
    return fields[kBrowseable].isEmpty() || readInteger(kBrowseable) == 1;
}

void ArchiveInfo::getSubstitutes(CmContainer& target) const
{
    for (const FUID& id : substituteIds(fields[kSubstitute]))
        target.add(new CmUID(id));
}

void ArchiveInfo::normalizeSubstitute()
{
    // Built apart and assigned at the end, since the loop's identities come from the field being
    // replaced. Three parts of which one is malformed give 32 + 2 + 32 = 66 characters; if none
    // can be read, the field becomes empty.
    String normal;
    for (const FUID& id : substituteIds(fields[kSubstitute]))
    {
        char8 text[33] = {};
        id.toString(text);
        if (!normal.isEmpty()) normal.append(", ");
        normal.append(text);
    }
    fields[kSubstitute] = normal;
}

void ArchiveInfo::setAdditionalAttribute(const char8* name, const char8* text)
{
    if (!name || !text) return;
    AttributeSlot::setString8(additional, name, text, false);
}

const char8* ArchiveInfo::getAdditionalAttribute(const char8* name) const
{
    FStringIDAttribute* found = name ? AttributeSlot::find(additional, name) : nullptr;
    return found ? found->getString8() : nullptr;
}

void ArchiveInfo::stampCreator()
{
    // Two different classes supply the creator: Core::ApplicationInfo gives the product name, the
    // unqualified ApplicationInfo the version and build.
    fields[kCreatorApplicationName].fromUTF8(Core::ApplicationInfo::get().productName.c_str());
    const ApplicationInfo& application = ApplicationInfo::get();
    fields[kCreatorApplicationVersion] = creatorVersionText(application.version, application.build);
    fields[kCreationDateTime] = currentUtcTimeString();
}

String ArchiveInfo::creatorVersionText(const String& version, const String& build)
{
    // Version "4.1.0" with build "77" gives "4.1.0 build 77 MAC"; without a build it gives "4.1.0
    // MAC".
    String text(version);
    if (!build.isEmpty()) text.append(" build ").append(build);
    // The archives' readers expect the platform mark the format was made with.
    text.append(" MAC");
    return text;
}

void ArchiveInfo::newGuidText(String& text)
{
    // Yields a text only and touches no description; one that should take the identity over needs
    // setUID.
    FUID id;
    id.generate();
    char8 digits[33] = {};
    id.toString(digits);
    text.assign(digits);
}

} // namespace Quelmarsh::QmMedia
