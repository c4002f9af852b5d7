/*
 * Requests for changes to the attribute columns are checked, logged and handed to the writer here.
 * The table itself changes later, when the writer gets to the queued item, so true means that the
 * checks passed and not that the column has already been changed.
 */
#include "media/database/mediadatabase.h"

#include "media/database/attributecolumntypes.h"
#include "media/database/mediatable.h"
#include "media/database/sqlite/sqlitehelpers.h"
#include "media/model/iattributerecord.h"

namespace Quelmarsh::QmMedia::MediaService
{

namespace
{

std::string displayNameOf(IAttributeRecord* record)
{
    // Returned as a std::string that owns its bytes, because the String it is converted from is
    // gone when this returns.
    return Sqlite::utf8Copy(String(record->getDisplayName())).text8();
}

const char8* idOf(const char8* attributeId)
{
    // A null pointer for "%s" is undefined in printf formatting, so a missing id is logged as
    // empty text.
    return attributeId ? attributeId : "";
}

} // namespace

bool MediaDataBase::addAttributeToMediaTable(IAttributeRecord* record)
{
    // An attribute that already has a column answers false before anything is logged or queued.
    if (!mediaTable || !record || !database || mediaTable->findColumn(record->getName())) return false;
    // A url attribute is the table's url column; other unsupported types have none.
    if (!isSupportedType(record->getType())) return false;
    log("MediaDataBase::addAttributeToMediaTable (attrId=%s, attrName=%s)\n", idOf(record->getName()),
        displayNameOf(record).c_str());
    if (writer) writer->queueAddAttribute(record);
    return true;
}

bool MediaDataBase::removeAttributeFromMediaTable(const char8* attributeId)
{
    if (!mediaTable || !database) return false;
    log("MediaDataBase::removeAttributeFromMediaTable (attrId=%s)\n", idOf(attributeId));
    if (writer) writer->queueRemoveAttribute(attributeId);
    return true;
}

bool MediaDataBase::renameAttribute(IAttributeRecord* record)
{
    if (!mediaTable || !database || !record) return false;
    log("MediaDataBase::renameAttribute (attrId=%s, attrName=%s)\n", idOf(record->getName()),
        displayNameOf(record).c_str());
    if (writer) writer->queueRenameAttribute(record);
    return true;
}

} // namespace Quelmarsh::QmMedia::MediaService
