/*
 * Keeps a vendor and a name, orders objects by the two, and passes both through an attribute list
 * as wide strings.
 */
#include "media/content/archives/qyxplugininfo.h"

#include "framework/streams/archives/fattributes.h"

namespace Quelmarsh::QmMedia
{

MetaClass QyxPluginInfo::metaClassRecord("QmMedia::QyxPluginInfo", &createCmObject<QyxPluginInfo>, nullptr,
                                         &CmObject::metaClassRecord);

namespace
{

void storeWide(FAttributes& attributes, const char8* key, const String& text)
{
    // Converted on a copy, because toWideString changes the string it is called on.
    String wide(text);
    wide.toWideString();
    attributes.setUnicode(key, wide.isEmpty() ? u"" : wide.text16());
}

void restoreWide(const FAttributes& attributes, const char8* key, String& text)
{
    const char16* stored = attributes.getUnicode(key);
    // A null from the list clears the text, so nothing from before the restore stays behind.
    text.assign(stored ? stored : u"");
}

} // namespace

int32 QyxPluginInfo::compare(const CmObject* other) const
{
    if (!other || !other->isTypeOf(getFClassID(), true)) return -1;
    const auto* theirs = static_cast<const QyxPluginInfo*>(other);
    const int32 byVendor = vendor.compare(theirs->vendor, ConstString::kCaseSensitive);
    // The name decides only between equal vendors: vendor "A" with name "z" comes before vendor
    // "B" with name "a".
    return byVendor != 0 ? byVendor : name.compare(theirs->name, ConstString::kCaseSensitive);
}

bool QyxPluginInfo::storeAttributes(FAttributes* attributes)
{
    if (!attributes) return false;
    storeWide(*attributes, "vendor", vendor);
    storeWide(*attributes, "name", name);
    return true;
}

bool QyxPluginInfo::restoreAttributes(FAttributes* attributes)
{
    // No list counts as nothing to restore: both texts stay and the answer is true.
    if (!attributes) return true;
    restoreWide(*attributes, "vendor", vendor);
    restoreWide(*attributes, "name", name);
    return true;
}

} // namespace Quelmarsh::QmMedia
