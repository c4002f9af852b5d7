/*
 * Manages the attributes that users define and the groups attributes belong to. A new user
 * attribute takes two calls: one checks the name and makes an id, the next lists the attribute,
 * registers a record for it, adds its column to the databases and tells the observers. Entry
 * points for clients report to the state machine before they act, and the do_ variants hold the
 * work without that report. The locks cover only the lists and maps; they are released before
 * databases or observers are called, so an observer may call back into the facade.
 */
#include "media/service/varnholdprivate.h"

#include "base/stringobject.h"
#include "framework/services/ihostclasses.h"
#include "media/database/mediabase.h"
#include "media/model/userattribute.h"
#include "media/service/userattributeid.h"
#include "media/service/varnholdstate.h"

#include <cstring>

// User attributes, attribute groups and attribute registration.
namespace Quelmarsh::QmMedia
{
namespace
{

using MediaService::UserAttributeId;

// An exact comparison in which case counts; neither id may be null.
bool sameId(IUserAttribute* attribute, const char8* id)
{
    return std::strcmp(attribute->getId(), id) == 0;
}

// Maps the kind of a user attribute to the type its record is registered with; an unknown kind
// becomes kAttributeNone.
int32 attributeTypeOfKind(int32 kind)
{
    switch (kind)
    {
    case kUserText:
        return kAttributeText;
    case kUserNumber:
        return kAttributeReal;
    case kUserYesNo:
        return kAttributeYesNo;
    case kUserInteger:
        return kAttributeInteger;
    default:
        return kAttributeNone;
    }
}

// A new user attribute of the texts and numbers; the caller owns it.
IPtr<IUserAttribute> makeAttribute(const char16* displayName, const char8* id, int32 kind, int16 number)
{
    auto nameText = owned(new StringObject);
    nameText->setText16(displayName ? displayName : u"");
    auto idText = owned(new StringObject);
    idText->setText8(id);
    return owned<IUserAttribute>(new UserAttribute({nameText.get(), idText.get(), kind, number}));
}

} // namespace

IPtr<MediaService::MediaBase> VarnholdPrivate::existingMediaBase()
{
    // The lock is needed only while the pointer is copied. The caller's own reference then keeps
    // the databases alive, even if the member changes meanwhile.
    std::lock_guard guard(mediaBaseMutex);
    return mediaBase;
}

// Finds removed attributes too, since they stay in the list; callers that need a live one must
// check isRemoved themselves.
IPtr<IUserAttribute> VarnholdPrivate::findUserAttribute(const char8* attributeId)
{
    if (!attributeId) return nullptr;
    std::lock_guard guard(userAttributesLock);
    for (const IPtr<IUserAttribute>& attribute : userAttributes)
        if (sameId(attribute, attributeId)) return attribute;
    return nullptr;
}

// The id of a removed attribute does not count as taken, so it can be given out again.
bool VarnholdPrivate::isLiveUserAttributeId(const String& attributeId)
{
    String id(attributeId);
    IPtr<IUserAttribute> attribute = findUserAttribute(id.text8());
    return attribute && !attribute->isRemoved();
}

// Tells two things apart: kind 0 means the id is not that of a user attribute and leaves
// description untouched. With any other kind description is filled, even if the answer is false
// because the parser did not accept the id in full.
bool VarnholdPrivate::parseUserAttributeId(const char8* attributeId, UserAttributeDescription* description)
{
    UserAttributeId parsed;
    const bool named = UserAttributeId::parse(attributeId, parsed);
    if (parsed.kind == 0) return false;
    if (description)
    {
        description->kind = parsed.kind;
        description->precision = parsed.number;
        // The text objects are the caller's and optional; a missing one is skipped.
        if (description->displayName) description->displayName->setText16(parsed.displayName.text16());
        if (description->id) description->id->setText8(attributeId);
    }
    return named;
}

// Makes a new attribute without listing or registering it; addUserAttribute does that. The answer
// is null when the name is empty, already in use or gives no id. The caller owns the result.
IUserAttribute* VarnholdPrivate::prepareNewUserAttribute(const UserAttributeDescription& description)
{
    VarnholdState::instance().onClientReadAttributes();
    String name(description.displayName);
    if (!name.isEmpty())
    {
        // Compares the name as given with the live user attributes; removed ones do not block it.
        std::lock_guard guard(userAttributesLock);
        for (const IPtr<IUserAttribute>& attribute : userAttributes)
            if (!attribute->isRemoved() && name.compare(String(attribute->getDisplayName())) == 0)
                return nullptr;
    }
    name.trim();
    // Checked after trimming, so a name of blanks alone is refused, and so is one that differs
    // from a registered name only by blanks around it.
    if (name.isEmpty() || findByDisplayName(name.text16())) return nullptr;

    const String stem = UserAttributeId::make(name.text16(), description.kind, description.precision);
    if (stem.isEmpty()) return nullptr;
    String id(stem);
    // Example: if the stem X and X1 are both live, the loop tries X, then X1, and ends with X2.
    for (int32 counter = 1; isLiveUserAttributeId(id); ++counter)
    {
        String number;
        // Starts from the stem again, otherwise the numbers would pile up: X, X1, X12.
        id = stem;
        id.append(number.printInt64(counter));
    }
    id.toMultiByte(kCP_Default);
    // The id that was found goes back to the caller through the description, if it brought a text
    // object for it.
    if (description.id) description.id->setText8(id.text8());
    // take hands the reference to the caller instead of releasing it here.
    return makeAttribute(name.text16(), id.text8(), description.kind, description.precision).take();
}

bool VarnholdPrivate::addUserAttribute(IUserAttribute* attribute)
{
    VarnholdState::instance().onClientWriteAttributes();
    return do_addUserAttribute(attribute, true);
}

// A live attribute with the same id blocks another object, but the same object may be added again:
// it is not listed twice, only registered anew. A removed one with that id makes room for the new
// one.
bool VarnholdPrivate::do_addUserAttribute(IUserAttribute* attribute, bool addToDatabase)
{
    if (!attribute) return false;
    const char8* id = attribute->getId();
    {
        std::lock_guard guard(userAttributesLock);
        auto present = std::ranges::find_if(userAttributes, [id](const IPtr<IUserAttribute>& listed)
                                            { return sameId(listed, id); });
        if (present != userAttributes.end() && !(*present)->isRemoved() && present->get() != attribute)
            return false;
        if (present != userAttributes.end() && (*present)->isRemoved())
        {
            // Retired and not released, because getUserAttribute hands out pointers without a
            // reference and a client may still hold this one.
            retiredUserAttributes.push_back(std::move(*present));
            userAttributes.erase(present);
            // erase has made the iterator invalid; setting it to the end also makes the next
            // condition list the new attribute.
            present = userAttributes.end();
        }
        if (present == userAttributes.end()) userAttributes.push_back(IPtr<IUserAttribute>(attribute));
    }
    // An attribute that comes already removed is only listed: it gets no record and no column, and
    // no observer hears of it.
    if (attribute->isRemoved()) return true;

    IPtr<IHostClasses> objectFactory = owned(queryInterfaceOf<IHostClasses>(hostClasses));
    _registerAttribute(id, attribute->getDisplayName(), attributeTypeOfKind(attribute->getType()),
                       attribute->getPrecision(), 0, nullptr, objectFactory.get());
    // Looked up again because the record is the proof that the registration worked; without it no
    // database or observer is told.
    IAttributeRecord* record = findAttribute(id);
    if (!record) return false;
    if (IPtr<MediaService::MediaBase> base = existingMediaBase(); base && addToDatabase)
        base->addAttributeToMediaTables(record);
    // Observers get a new object built from the record, so they see the name and id as registered.
    IPtr<IUserAttribute> registered = makeAttribute(record->getDisplayName(), record->getName(),
                                                    attribute->getType(), attribute->getPrecision());
    notifyObservers([&registered](IVarnholdObserver* observer)
                    { observer->onUserAttributeRegistered(registered); });
    return true;
}

// The order matters: the mark is set first, so observers already see the attribute as removed, and
// the record goes last, so they and the databases can still look it up. The attribute itself stays
// in the list.
void VarnholdPrivate::removeUserAttribute(const char8* attributeId)
{
    IPtr<IUserAttribute> attribute = findUserAttribute(attributeId);
    if (!attribute) return;
    attribute->setRemoved(true);
    notifyObservers([&attribute](IVarnholdObserver* observer)
                    { observer->onUserAttributeRemoved(attribute); });
    if (IPtr<MediaService::MediaBase> base = existingMediaBase())
        base->removeAttributeFromMediaTables(attributeId);
    removeAttribute(attributeId);
}

// getUserAttribute and lookupAttributeRecord serve the host's interface and the
// service's own alike (one operation each), so both tell the state machine of the read.
IUserAttribute* VarnholdPrivate::getUserAttribute(const char8* attributeId)
{
    VarnholdState::instance().onClientReadAttributes();
    // The list holds the attribute until the facade ends, so no reference is handed out.
    return findUserAttribute(attributeId).get();
}

IAttributeRecord* VarnholdPrivate::lookupAttributeRecord(const char8* attributeId)
{
    VarnholdState::instance().onClientReadAttributes();
    return findAttribute(attributeId);
}

// Refuses a name that any registered attribute already has, the record's own included, and a
// record whose id does not parse as that of a user attribute.
bool VarnholdPrivate::renameAttribute(IAttributeRecord* record, const char16* displayName)
{
    IPtr<MediaService::MediaBase> base = existingMediaBase();
    if (!record || !displayName || !base || findByDisplayName(displayName)) return false;
    UserAttributeId parsed;
    if (!UserAttributeId::parse(record->getName(), parsed)) return false;

    // A copy, because the record's name is replaced in the next step and is needed if the
    // databases refuse.
    String previousName(record->getDisplayName());
    if (!VarnholdPrivateAttributes::renameAttribute(record, displayName)) return false;
    // The databases take the new name from the record, so the record has to be renamed before
    // them.
    if (!base->renameAttributeInMediaTables(record))
    {
        // The databases kept the old name, so the record does too.
        VarnholdPrivateAttributes::renameAttribute(record, previousName.text16());
        return false;
    }
    IPtr<IUserAttribute> renamed = makeAttribute(displayName, record->getName(), parsed.kind, parsed.number);
    notifyObservers([&renamed](IVarnholdObserver* observer) { observer->onUserAttributeRenamed(renamed); });
    return true;
}

IUserAttribute* VarnholdPrivate::makeUserAttribute(const UserAttributeDescription& description)
{
    // The class name is needed: without it the method would call itself.
    return VarnholdPrivateAttributes::makeUserAttribute(description);
}

// Each user attribute that is not removed gets its column in every open database.
void VarnholdPrivate::addUserAttributeColumns()
{
    IPtr<MediaService::MediaBase> base = existingMediaBase();
    if (!base) return;
    std::vector<IPtr<IUserAttribute>> attributes;
    {
        // The list is copied under the lock and worked through without it, so slow database work
        // holds no one up; the copied references keep each attribute alive meanwhile.
        std::lock_guard guard(userAttributesLock);
        attributes = userAttributes;
    }
    for (const IPtr<IUserAttribute>& attribute : attributes)
        if (!attribute->isRemoved())
            if (IAttributeRecord* record = findAttribute(attribute->getId()))
                base->addAttributeToMediaTables(record);
}

// The entry point for clients. do_addUserAttribute calls _registerAttribute directly and so does
// not report a client's registration.
tresult VarnholdPrivate::registerAttribute(const char8* attributeId, const char16* displayName, int32 type,
                                           int16 precision, uint32 flags, IAttributeValueConverter* converter)
{
    VarnholdState::instance().onClientRegisterAttribute();
    IPtr<IHostClasses> objectFactory = owned(queryInterfaceOf<IHostClasses>(hostClasses));
    return _registerAttribute(attributeId, displayName, type, precision, flags, converter,
                              objectFactory.get());
}

void VarnholdPrivate::groupTag(const char8* groupId, const char8* attributeId)
{
    VarnholdState::instance().onClientGroupTag();
    do_groupTag(groupId, attributeId);
}

// The first group wins: after a tag with G1, a tag of the same attribute with G2 changes nothing
// and no observer is told. A null group is stored as an empty one.
void VarnholdPrivate::do_groupTag(const char8* groupId, const char8* attributeId)
{
    if (!attributeId) return;
    const std::string group = groupId ? groupId : "";
    {
        std::lock_guard guard(groupsLock);
        if (!attributeTags.emplace(attributeId, group).second) return;
    }
    // The tag is already stored at this point; before the state allows notices, it is merely not
    // announced.
    if (!VarnholdState::instance().canNotifyGroupChanges()) return;
    notifyObservers([attributeId, &group](IVarnholdObserver* observer)
                    { observer->onGroupAssigned(attributeId, group.c_str()); });
}

void VarnholdPrivate::defineGroup(const char8* groupId, const char16* displayName)
{
    VarnholdState::instance().onClientDefineGroup();
    do_defineGroup(groupId, displayName);
}

// As with tags, the first definition of a group stays and later ones are ignored. A null name is
// stored as an empty text, while observers get the caller's pointer, which may be null.
void VarnholdPrivate::do_defineGroup(const char8* groupId, const char16* displayName)
{
    if (!groupId) return;
    const String name(displayName ? displayName : u"");
    {
        std::lock_guard guard(groupsLock);
        if (!groupNames.emplace(groupId, name).second) return;
    }
    if (!VarnholdState::instance().canNotifyGroupChanges()) return;
    notifyObservers([groupId, displayName](IVarnholdObserver* observer)
                    { observer->onGroupDefined(groupId, displayName); });
}

// An attribute without a tag, or a null id, belongs to "Various"; one tagged with a null group
// gives the empty text instead.
const char8* VarnholdPrivate::getAttributeGroup(const char8* attributeId)
{
    if (attributeId)
    {
        std::lock_guard guard(groupsLock);
        if (auto tag = attributeTags.find(attributeId); tag != attributeTags.end())
            return tag->second.c_str();
    }
    return "Various";
}

// Null stands for three cases: no id, an unknown group, and a group defined without a name.
const char16* VarnholdPrivate::getGroupName(const char8* groupId)
{
    if (!groupId) return nullptr;
    std::lock_guard guard(groupsLock);
    auto group = groupNames.find(groupId);
    if (group == groupNames.end() || group->second.isEmpty()) return nullptr;
    return group->second.text16();
}

} // namespace Quelmarsh::QmMedia
