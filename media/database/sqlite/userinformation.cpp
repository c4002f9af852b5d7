/*
 * Fills the owner record from the local computer, turns it into lock-file bytes and back, and
 * compares two owners. Both directions go through an attribute list: writeXml calls
 * storeAttributes and archives the list, readXml reads an archive into a list and hands it to
 * restoreAttributes. The four key constants are shared by both sides, so a renamed key makes the
 * texts of existing lock files come back empty.
 */
#include "media/database/sqlite/userinformation.h"

#include "cm/cmlinkedlist.h"
#include "cm/cmstring.h"
#include "framework/services/hostaddresses.h"
#include "framework/streams/archives/fattributes.h"
#include "framework/streams/archives/fxmlarchive.h"
#include "framework/streams/fmemorystream.h"
#include "media/database/sqlite/sqlitehelpers.h"
#include "media/service/varnholdaccess.h"

#include <unistd.h>

#include <climits>

namespace Quelmarsh::Sqlite
{

// Ties the class name to its creator function and to the record of the base class, which is what
// creation by name and isTypeOf("CmObject") rest on.
MetaClass UserInformation::metaClassRecord("UserInformation", &createCmObject<UserInformation>, nullptr,
                                           &CmObject::metaClassRecord);

namespace
{

constexpr const char8* kHostName = "hostName";
constexpr const char8* kApplicationName = "applicationName";
constexpr const char8* kApplicationVersion = "applicationVersion";
constexpr const char8* kIpAddress = "ipAddress";

// Goes through UTF-8 so that texts held in narrow or wide form end up the same. A String without
// wide text gives an empty result, as a null pointer must not reach the u16string constructor.
std::u16string wideOf(const String& text)
{
    String wide;
    wide.fromUTF8(utf8Copy(text).text8());
    const char16* units = wide.text16();
    return units ? std::u16string(units) : std::u16string();
}

std::u16string wideOf(const char8* utf8)
{
    String text;
    text.assign(utf8);
    return wideOf(text);
}

std::u16string configured(QmMedia::VarnholdAccess& access, const char8* key)
{
    String text;
    if (!access.getConfigString(key, text)) return {};
    return wideOf(text);
}

std::u16string storedText(FAttributes& attributes, const char8* name)
{
    const char16* text = attributes.getUnicode(name);
    return text ? std::u16string(text) : std::u16string();
}

} // namespace

// The base part is built anew instead of copied, so clone() carries over the four fields and
// nothing else.
UserInformation::UserInformation(const UserInformation& other)
    : CmObject(), hostName(other.hostName), applicationName(other.applicationName),
      applicationVersion(other.applicationVersion), ipAddresses(other.ipAddresses)
{
}

bool UserInformation::storeAttributes(FAttributes* attributes)
{
    if (!attributes) return false;
    attributes->setUnicode(kHostName, hostName.c_str());
    attributes->setUnicode(kApplicationName, applicationName.c_str());
    attributes->setUnicode(kApplicationVersion, applicationVersion.c_str());
    // Appends, so the list passed in should not hold addresses yet; writeXml passes a new one for
    // each call.
    for (const std::u16string& address : ipAddresses)
        attributes->appendToStringList(kIpAddress, address.c_str());
    return true;
}

bool UserInformation::restoreAttributes(FAttributes* attributes)
{
    if (!attributes) return true;
    hostName = storedText(*attributes, kHostName);
    applicationName = storedText(*attributes, kApplicationName);
    applicationVersion = storedText(*attributes, kApplicationVersion);
    ipAddresses.clear();
    std::u16string address;
    while (attributes->getNextListString(kIpAddress, address))
        ipAddresses.push_back(address);
    return true;
}

void UserInformation::collectLocal()
{
    // Cleared first, so a second call replaces the addresses instead of adding to them.
    ipAddresses.clear();
    CmLinkedList addresses;
    addresses.setOwnership(CmContainer::kOwned);
    const bool found = getHostIPv4Addresses(addresses);
    for (const auto* node = addresses.getHead(); node; node = node->next)
        if (auto* address = dynamic_cast<CmString*>(node->element)) ipAddresses.push_back(wideOf(*address));

    // The array is zero-filled and gethostname is told one byte less than its size, so the name
    // ends in a zero even if it is cut off.
    char name[HOST_NAME_MAX + 1] = {};
    if (found && ::gethostname(name, sizeof(name) - 1) == 0)
        hostName = wideOf(name);
    else
        hostName = u"unknown";

    QmMedia::VarnholdAccess access;
    applicationName = configured(access, "VH_CLIENT_NAME");
    applicationVersion = configured(access, "VH_CLIENT_Verion");
}

std::string UserInformation::writeXml()
{
    auto* attributes = new FAttributes;
    auto* stream = new FMemoryStream;
    std::string bytes;
    if (storeAttributes(attributes))
    {
        FXmlArchive archive(stream, FXmlArchive::kWriting);
        // The bytes are copied out while the stream is still held. If storing or writing fails,
        // the result stays an empty string, which readXml refuses.
        if (archive.write(kRootName, *attributes))
            bytes.assign(reinterpret_cast<const char*>(stream->getData()), size_t(stream->getSize()));
    }
    stream->release();
    attributes->release();
    return bytes;
}

bool UserInformation::readXml(const void* bytes, size_t size)
{
    if (!bytes || size == 0) return false;
    // This copy is writable, as the stream takes a non-const pointer, and it lives until after the
    // stream is released.
    std::string copy(static_cast<const char*>(bytes), size);
    auto* stream = FMemoryStream::fromBuffer(copy.data(), int64(copy.size()));
    auto* attributes = new FAttributes;
    bool read = false;
    {
        FXmlArchive archive(stream, FXmlArchive::kReading);
        read = archive.read(kRootName, *attributes);
    }
    // Restored only after a successful read, so failing input leaves the fields as they were.
    if (read) restoreAttributes(attributes);
    attributes->release();
    stream->release();
    return read;
}

bool UserInformation::isSameOwner(const UserInformation& other) const
{
    return hostName == other.hostName && applicationName == other.applicationName &&
           applicationVersion == other.applicationVersion;
}

} // namespace Quelmarsh::Sqlite
