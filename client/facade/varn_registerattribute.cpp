/*
 * Registers an attribute locally and keeps a record of it in registeredAttributes, with the name
 * as UTF-8. A null id or name is recorded as empty text, though the local registration receives
 * the original pointers.
 */
#include "client/facade/varn.h"

#include "media/model/utf8strings.h"

namespace Quelmarsh::Obrinet
{

tresult Varn::registerAttribute(const char8* attributeId, const char16* displayName, int32 type, int16 precision,
                                uint32 flags, QmMedia::IAttributeValueConverter* converter)
{
    String name(displayName ? displayName : u"");
    QmMedia::makeUtf8(name);
    const char8* id = attributeId ? attributeId : "";
    log("Varn::registerAttribute (attrId=%s, name=%s, type, precision, flags, converter)\n", id, name.text8());
    const int32 result =
        _registerAttribute(attributeId, displayName, type, precision, flags, converter, hostObject.get());

    // The converter stays here: the server has its own.
    Zentrome::RawAttributeRecord record;
    record.id.raw = id;
    record.displayName.raw = name.text8();
    record.type = type;
    record.precision = precision;
    record.marks = int64(flags);
    // The record is kept whatever the result was. The lock is taken only for the append, so
    // _registerAttribute runs before stateLock is held here.
    Base::Thread::FGuard guard(stateLock);
    registeredAttributes.push_back(std::move(record));
    return result;
}

} // namespace Quelmarsh::Obrinet
