#pragma once

#include "base/iptr.h"
#include "media/content/documents/medialistvalues.h"
#include "media/model/iattributewriteaccess.h"
#include "media/model/iuserattribute.h"

namespace Quelmarsh::QmMedia
{

// Whether a document's attribute key may name a new attribute: an ASCII letter, then
// ASCII letters, digits and '_', at most 64 bytes. A new attribute's key becomes its
// id and, in the bulk import, a column of the media table, so nothing else may get
// that far; other keys can still name attributes that already exist.
bool isNewAttributeKey(const char8* key);

// The registry's record for a declaration: "FilePath" for the url column, the depth
// record for the depth column, else the record of the key; null without an access.
IPtr<IAttributeRecord> findAttributeRecord(const AttrParam& param, IAttributeWriteAccess* access);

// A new user attribute for a declaration of a text, integer, bool or real column whose
// key may name one (isNewAttributeKey). When the registry gives the key no group yet
// and the declared group exists, the key is tagged with that group first. Null when
// the registry refuses (the attribute exists, or its id is reserved).
IPtr<IUserAttribute> prepareUserAttribute(const AttrParam& param, IAttributeWriteAccess* access);

} // namespace Quelmarsh::QmMedia
