/*
 * Reads one user attribute through its interface into a plain data value.
 */
#include "media/model/userattributedata.h"

#include "base/fstring.h"
#include "media/model/iuserattribute.h"
#include "media/model/utf8strings.h"

namespace Quelmarsh
{

UserAttributeData UserAttributeData::fromUserAttribute(QmMedia::IUserAttribute& attribute)
{
    UserAttributeData data;
    data.id.setText(attribute.getId());
    String name(attribute.getDisplayName());
    // A name that cannot be converted leaves displayName at its default, and the remaining fields
    // are still filled.
    if (QmMedia::makeUtf8(name)) data.displayName.setText(name.text8());
    data.type = attribute.getType();
    data.precision = attribute.getPrecision();
    // Both marks set give 3.
    data.marks = (attribute.isRemoved() ? kRemovedMark : 0) | (attribute.getMark1() ? kSecondMark : 0);
    return data;
}

} // namespace Quelmarsh
