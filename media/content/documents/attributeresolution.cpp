/*
 * Turns a document's attribute declaration into a registry record or a new user attribute.
 * findAttributeRecord picks the record by column type or key, while prepareUserAttribute makes a
 * new attribute from the declared type, key, group, display name and precision. The two do not
 * call each other, and both return an empty pointer when there is no access.
 */
#include "media/content/documents/attributeresolution.h"

#include "base/stringobject.h"
#include "media/content/documents/depthattributerecord.h"

namespace Quelmarsh::QmMedia
{

namespace
{

constexpr size_t kMaxNewKeyBytes = 64;

bool isAsciiLetter(char8 c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The kind of user attribute a column type becomes; 0 for the types that never do.
int32 userAttributeKind(int32 type)
{
    switch (type)
    {
    case kAttributeText:
        return kUserText;
    case kAttributeReal:
        return kUserNumber;
    case kAttributeYesNo:
        return kUserYesNo;
    case kAttributeInteger:
        return kUserInteger;
    default:
        return 0;
    }
}

// The 8-bit text of a declaration's field; never null.
const char8* text8Of(String& text)
{
    return text.isEmpty() ? "" : text.text8();
}

} // namespace

bool isNewAttributeKey(const char8* key)
{
    if (!key || !isAsciiLetter(key[0])) return false;
    size_t length = 1;
    for (; key[length] != 0; ++length)
    {
        const char8 c = key[length];
        // length is the index of c, so 64 bytes pass and the 65th is refused. The bytes of
        // non-ASCII characters fail as well.
        if (length >= kMaxNewKeyBytes || !(isAsciiLetter(c) || (c >= '0' && c <= '9') || c == '_'))
            return false;
    }
    return true;
}

IPtr<IAttributeRecord> findAttributeRecord(const AttrParam& param, IAttributeWriteAccess* access)
{
    if (!access) return {};
    // The url and depth columns are recognised by type alone, and their key is ignored.
    if (param.type == kAttributeUrl) return access->lookupAttributeRecord("FilePath");
    if (param.type == kAttributeDepth) return DepthAttributeRecord::instance();
    String key(param.key);
    return access->lookupAttributeRecord(text8Of(key));
}

IPtr<IUserAttribute> prepareUserAttribute(const AttrParam& param, IAttributeWriteAccess* access)
{
    const int32 kind = userAttributeKind(param.type);
    String key(param.key);
    // The key check also rules out an empty key, so key.text8() can be used directly from here on.
    if (!access || kind == 0 || !isNewAttributeKey(text8Of(key))) return {};

    String group(param.group);
    // A group the registry does not know is passed over, and the attribute is still requested,
    // untagged.
    if (!access->getAttributeGroup(key.text8()) && access->getGroupName(text8Of(group)))
        access->groupTag(key.text8(), text8Of(group));

    int64 precision = 0;
    String(param.precision).scanInt64(precision);

    // info holds raw pointers, so both strings have to live until makeUserAttribute returns.
    IPtr<StringObject> displayName = owned(new StringObject);
    displayName->assign(param.displayName);
    IPtr<StringObject> id = owned(new StringObject);
    id->assign(key);
    UserAttributeInfo info;
    info.displayName = displayName.get();
    info.id = id.get();
    info.kind = kind;
    info.precision = static_cast<int16>(precision);
    return owned(access->makeUserAttribute(info));
}

} // namespace Quelmarsh::QmMedia
