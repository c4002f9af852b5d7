/*
 * Gives tests a working attribute model that also keeps a log. Each defining, tagging, adding or
 * making call first appends a line of text to one shared list, then changes the registry or the
 * maps where it has something to store. Lookups read that same state, so code under test sees the
 * effect of its own earlier calls. The add helpers set up a starting state and leave no line in
 * the log.
 */
#pragma once

#include "media/model/iattributewriteaccess.h"
#include "media/model/iuserattribute.h"
#include "media/model/varnholdprivateattributes.h"

#include <map>
#include <string>
#include <vector>

namespace Quelmarsh::QmMedia::Testing
{

// A write access over the model's attribute registry that writes down every change
// asked of it. Records of the tests' own making may stand beside the registry's.
// Tests hold it on the stack; its count only counts.
class RecordingWriteAccess : public IAttributeWriteAccess
{
public:
    tresult queryInterface(const FUID&, void** object) override
    {
        *object = nullptr;
        return kNoInterface;
    }
    // With a constant count no release ends the object's life, so counted pointers to a stack
    // object do no harm.
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }

    // Registers an attribute whose display name is its id.
    void addRecord(const char8* id, int32 type)
    {
        String name(id);
        name.toWideString(kCP_Utf8);
        // The display name has to be 16-bit, hence the conversion above. The 2 is the precision,
        // the same place that addUserAttributeToDatabase fills from getPrecision().
        registry._registerAttribute(id, name.text16(), type, 2, 0, nullptr, nullptr);
    }
    // Filed under the record's own name; a later record of the same name takes its place.
    void addOwnRecord(IAttributeRecord* record) { ownRecords[record->getName()] = record; }
    // Overwrites an earlier name of the group, whereas defineGroup keeps the first one.
    void addGroup(const char8* id, const char16* name) { groups[id] = name; }

    const char8* getAttributeGroup(const char8* attributeId) override
    {
        auto found = attributeGroups.find(attributeId);
        // The text belongs to the map, whose entries are neither erased nor changed, so the
        // pointer lasts as long as this object.
        return found == attributeGroups.end() ? nullptr : found->second.c_str();
    }
    const char16* getGroupName(const char8* groupId) override
    {
        auto found = groups.find(groupId);
        return found == groups.end() ? nullptr : found->second.c_str();
    }
    IAttributeRecord* lookupAttributeRecord(const char8* attributeId) override
    {
        // Own records are asked first, so one with the id of a registered attribute hides the
        // registry's record.
        auto own = ownRecords.find(attributeId);
        return own != ownRecords.end() ? own->second.get() : registry.findAttribute(attributeId);
    }

    bool defineGroup(const char8* groupId, const char16* displayName) override
    {
        calls.push_back("defineGroup " + std::string(groupId) + " " + utf8(displayName));
        // emplace keeps an existing entry. Defining group "g" as A and then as B logs both calls
        // and returns true twice, but getGroupName("g") still gives A.
        groups.emplace(groupId, displayName);
        return true;
    }
    bool groupTag(const char8* attributeId, const char8* groupId) override
    {
        calls.push_back("groupTag attribute " + std::string(attributeId) + " group " + groupId);
        // The first group wins here too: a second tag for the same attribute is logged without
        // moving it.
        attributeGroups.emplace(attributeId, groupId);
        return true;
    }
    // Leaves the registry alone, so lookupAttributeRecord does not find the attribute through this
    // call; addUserAttributeToDatabase is the one that registers it.
    bool addUserAttributeToList(IUserAttribute* attribute) override
    {
        calls.push_back("addUserAttributeToList " + std::string(attribute->getId()));
        return true;
    }
    bool addUserAttributeToDatabase(IUserAttribute* attribute) override
    {
        calls.push_back("addUserAttributeToDatabase " + std::string(attribute->getId()));
        // Indexed by the attribute's type, which must lie between 0 and 4: type 2, for example, is
        // registered as kAttributeReal. The order of the entries is therefore part of the mapping.
        static constexpr int32 kTypeOfKind[] = {kAttributeNone, kAttributeText, kAttributeReal,
                                                kAttributeYesNo, kAttributeInteger};
        registry._registerAttribute(attribute->getId(), attribute->getDisplayName(),
                                    kTypeOfKind[attribute->getType()], attribute->getPrecision(), 0, nullptr,
                                    nullptr);
        return true;
    }
    IUserAttribute* makeUserAttribute(const UserAttributeInfo& info) override
    {
        String id(info.id);
        String name(info.displayName);
        calls.push_back("makeUserAttribute " + std::string(id.text8()) + " name " + utf8(name.text16()) +
                        " kind " + std::to_string(info.kind) + " precision " +
                        std::to_string(info.precision));
        // The request is already logged at this point, so a test can see a refused one as well.
        return refuseUserAttributes ? nullptr : registry.makeUserAttribute(info);
    }

    static std::string utf8(const char16* text)
    {
        // Null counts as empty text, which lets log lines be built without a check by the caller.
        String converted(text ? text : u"");
        converted.toMultiByte(kCP_Utf8);
        return converted.isEmpty() ? std::string() : std::string(converted.text8());
    }

    bool refuseUserAttributes = false;
    // One list for all kinds of call, so tests can also check the order between them.
    std::vector<std::string> calls;

private:
    VarnholdPrivateAttributes registry;
    std::map<std::string, IPtr<IAttributeRecord>> ownRecords;
    std::map<std::string, std::string> attributeGroups;
    std::map<std::string, std::u16string> groups;
};

} // namespace Quelmarsh::QmMedia::Testing
