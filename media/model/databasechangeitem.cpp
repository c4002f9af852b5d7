/*
 * Keeps one reference for each path or medium held, by passing every change through replaceHeld,
 * with null to let go.
 */
#include "media/model/databasechangeitem.h"

#include "framework/filesystem/paths/ipath.h"
#include "media/model/heldpointer.h"
#include "media/model/imedium.h"

namespace Quelmarsh::QmMedia
{

void DataBaseChangeItem::setMedium(IMedium* value)
{
    replaceHeld(medium, value);
}

void DataBaseChangeItem::setPath(IPath* value)
{
    replaceHeld(path, value);
}

void DataBaseChangeItem::setOldPath(IPath* value)
{
    replaceHeld(oldPath, value);
}

DataBaseChangeItem::~DataBaseChangeItem()
{
    // The cast is needed because the template cannot deduce T from a bare nullptr.
    replaceHeld(medium, static_cast<IMedium*>(nullptr));
    replaceHeld(oldPath, static_cast<IPath*>(nullptr));
    replaceHeld(path, static_cast<IPath*>(nullptr));
}

} // namespace Quelmarsh::QmMedia
