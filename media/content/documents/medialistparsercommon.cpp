/*
 * Ties the declarations of a media list to attribute records in the registry. Each column or
 * registered attribute goes through doHandleAttribute, which looks the record up, else prepares
 * and registers a user attribute. For columns the record is appended to a list that runs parallel
 * to the base class's columns; a null record makes the handler refuse, which fails the document.
 */
#include "media/content/documents/medialistparsercommon.h"

#include "framework/services/logentry.h"

namespace Quelmarsh::QmMedia
{

MediaListParserCommon::MediaListParserCommon(IBStream* stream, IAttributeWriteAccess* access, bool rawText)
    : MediaListParserBase(stream, rawText), writeAccess(access)
{
}

IPtr<IAttributeRecord> MediaListParserCommon::doHandleAttribute(const AttrParam& param)
{
    if (auto record = findAttributeRecord(param, writeAccess)) return record;
    // What registration answers is final, even null: the second lookup below is reached only when
    // nothing could be prepared.
    if (auto attribute = prepareUserAttribute(param, writeAccess)) return registerUserAttribute(attribute);

    // Refused, or of a type that is never made: perhaps another thread registered it
    // meanwhile.
    auto record = findAttributeRecord(param, writeAccess);
    String key(param.key);
    const char8* keyText = key.isEmpty() ? "" : key.text8();
    logPrintf(logWriter, "MediaListParserCommon::doHandleAttribute - %s RETRY - %s\n", keyText,
              record ? "exist" : "missing");
    if (!record) logPrintf(logWriter, "MediaListParserCommon::doHandleAttribute - %s ERROR\n", keyText);
    return record;
}

IPtr<IAttributeRecord> MediaListParserCommon::registerUserAttribute(IUserAttribute* attribute)
{
    if (!writeAccess || !attribute) return {};
    writeAccess->addUserAttributeToDatabase(attribute);
    return writeAccess->lookupAttributeRecord(attribute->getId());
}

bool MediaListParserCommon::handleAttribute(const std::shared_ptr<const AttrParam>& param)
{
    auto record = doHandleAttribute(*param);
    if (!record) return false;
    columnRecords.push_back(std::move(record));
    return true;
}

bool MediaListParserCommon::handleRegisterAttribute(const std::shared_ptr<const AttrParam>& param)
{
    return bool(doHandleAttribute(*param));
}

bool MediaListParserCommon::handleGroup(const MediaListGroup& group)
{
    if (!writeAccess) return true;
    String key(group.key);
    const char8* id = key.isEmpty() ? "" : key.text8();
    // A key that already has a name keeps it, so a Group line never renames a known group.
    if (!writeAccess->getGroupName(id))
    {
        String name(group.name);
        name.toWideString(kCP_Utf8);
        writeAccess->defineGroup(id, name.isEmpty() ? u"" : name.text16());
    }
    return true;
}

} // namespace Quelmarsh::QmMedia
