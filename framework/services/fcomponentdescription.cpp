/*
 * Describes creatable classes and makes their instances, either straight from a create function
 * or, for classes compiled into the program, from an instance function whose result can be put
 * inside a wrapper. Both kinds share the same stored fields, filled by a constructor or copied
 * from a class record by takeRecord. Module name and path come from the running application, are
 * worked out once and are then the same for all plain descriptions. Serial numbers are drawn from
 * one counter, and not before somebody asks.
 */
#include "framework/services/fcomponentdescription.h"

#include "core/path.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/services/classrecordfields.h"
#include "framework/services/ipluginfactory.h"
#include "system/info/applicationpaths.h"

#include <atomic>
#include <cstring>

namespace Quelmarsh
{

namespace
{

constexpr char16 kVendor[] = u"Quelmarsh";
constexpr char16 kMakerUrl[] = u"https://www.quelmarsh.com";
constexpr char16 kMakerEmail[] = u"support@quelmarsh.com";

std::atomic<int32> serialCounter{0};

int32 sign(int32 difference)
{
    return difference < 0 ? -1 : (difference > 0 ? 1 : 0);
}

// The conversion works in place, so it is done on a copy and the caller's text keeps its width.
String wideCopy(const String& text)
{
    String copy(text);
    copy.toWideString();
    return copy;
}

} // namespace

MetaClass FComponentDescription::metaClassRecord("FComponentDescription",
                                                 &createCmObject<FComponentDescription>, nullptr,
                                                 &CmObject::metaClassRecord);

FComponentDescription::FComponentDescription(const char8* category, const String& name, int32 cardinality,
                                             CreateFunction createFunction, const FUID& classId)
    : createFunction(createFunction), cardinality(cardinality), name(wideCopy(name)),
      category(category ? category : ""), classID(classId)
{
}

int32 FComponentDescription::compare(const CmObject* other) const
{
    // Null and objects of other classes fall back to the base order, which also makes the cast
    // below valid.
    if (!other || !other->isTypeOf("FComponentDescription", true)) return CmObject::compare(other);
    const auto* description = static_cast<const FComponentDescription*>(other);
    // The name counts only between equal categories. A category difference of -5 returns -1
    // without a look at the names.
    if (const int32 byCategory = category.compare(description->category)) return sign(byCategory);
    return sign(name.compare(description->name));
}

const char8* FComponentDescription::getName8() const
{
    // Converted afresh on each call, so a setName in between shows, and name itself keeps its
    // width. The refill is also why an earlier returned pointer must not be kept.
    name8 = name;
    name8.toMultiByte();
    return name8.isEmpty() ? "" : name8.text8();
}

void FComponentDescription::setName(const char8* text)
{
    name.assign(text ? text : "");
    name.toWideString();
}

String FComponentDescription::getVendor() const
{
    return String(kVendor);
}

String FComponentDescription::getUrl() const
{
    return String(kMakerUrl);
}

String FComponentDescription::getEmail() const
{
    return String(kMakerEmail);
}

String FComponentDescription::getModuleName() const
{
    static const String bundleName = []
    {
        String text;
        text.fromUTF8(System::applicationPaths().bundleName.c_str());
        return text;
    }();
    return bundleName;
}

const FNPath* FComponentDescription::getModulePath() const
{
    // The first call decides for good: a null result is remembered like a path, and the path
    // object is kept for the life of the process.
    static const FNPath* const modulePath = []() -> const FNPath*
    {
        const System::ApplicationPaths& paths = System::applicationPaths();
        if (paths.contentsPath.empty() && paths.applicationName.empty()) return nullptr;
        Core::String text = paths.contentsPath;
        Core::appendPathComponent(text, paths.applicationName);
        return FNPath::newFromUtf8(text);
    }();
    return modulePath;
}

FUnknown* FComponentDescription::createInstance(FUnknown* outer)
{
    if (!createFunction) return nullptr;
    FUnknown* instance = createFunction(outer, this);
    // A failed creation leaves the flag as it was; it does not mark the class unavailable.
    if (instance) available = true;
    return instance;
}

FUnknown* FComponentDescription::createObject(bool)
{
    return createInstance(nullptr);
}

// Bits without an entry in the table add nothing to the text but stay in the returned word. Flags
// 0x12 (x64 and arm64) give "x64|arm64", in table order.
int32 FComponentDescription::getArchitectureText(String* text) const
{
    if (text)
    {
        struct Named
        {
            int32 flag;
            const char8* text;
        };
        static constexpr Named names[] = {{kComponentX86, "x86"},
                                          {kComponentX64, "x64"},
                                          {kComponentArm64, "arm64"},
                                          {kComponentArm64EC, "arm64EC"}};
        text->assign("");
        for (const Named& named : names)
        {
            if (!(architectures & named.flag)) continue;
            if (!text->isEmpty()) text->append("|");
            text->append(named.text);
        }
    }
    return architectures;
}

int32 FComponentDescription::getSerialNumber()
{
    // The start value -1 means no number yet. A clone made after the first call carries the same
    // number as its source.
    if (serialNumber < 0) serialNumber = ++serialCounter;
    return serialNumber;
}

// Overwrites just the fields a class record has; architectures, sub-folder and availability keep
// what they held.
void FComponentDescription::takeRecord(const ClassInfoUnicode& record)
{
    std::memcpy(classID.bytes(), record.cid, sizeof record.cid);
    cardinality = record.cardinality;
    category = ClassRecordFields::textOf(record.category);
    name = ClassRecordFields::textOf(record.name);
    classFlags = record.classFlags;
    subCategories = ClassRecordFields::textOf(record.subCategories);
    version = ClassRecordFields::textOf(record.version);
    sdkVersion = ClassRecordFields::textOf(record.sdkVersion);
}

MetaClass FCompiledInComponentDescription::metaClassRecord("FCompiledInComponentDescription",
                                                           &createCmObject<FCompiledInComponentDescription>,
                                                           nullptr, &FComponentDescription::metaClassRecord);

FCompiledInComponentDescription::DelegatingUnknown::~DelegatingUnknown()
{
    // The base class still holds the inner object here, since its destructor runs after this one,
    // so the hook gets a live pointer.
    if (releaseHook) releaseHook(getInner(), userData);
}

FCompiledInComponentDescription::FCompiledInComponentDescription(int32 cardinality, const char8* name,
                                                                 const char8* category, const FUID& classId,
                                                                 InstanceFunction instanceFunction,
                                                                 void* userData)
    : FComponentDescription(category, String(name), cardinality, nullptr, classId),
      instanceFunction(instanceFunction), userData(userData)
{
}

FCompiledInComponentDescription::FCompiledInComponentDescription(const ClassInfoUnicode& record,
                                                                 InstanceFunction instanceFunction,
                                                                 ReleaseHook releaseHook, void* userData)
    : instanceFunction(instanceFunction), releaseHook(releaseHook), userData(userData)
{
    takeRecord(record);
}

FUnknown* FCompiledInComponentDescription::createInstance(FUnknown* outer)
{
    FUnknown* object = instanceFunction ? instanceFunction(userData, outer) : nullptr;
    if (!object) return nullptr;
    // The wrapper takes its own reference and the one from instanceFunction is then given back:
    // the count goes from 1 to 2 to 1, and the object lives as long as its wrapper.
    auto* wrapper = new DelegatingUnknown(object, releaseHook, userData);
    object->release();
    return static_cast<CmObject*>(wrapper);
}

FUnknown* FCompiledInComponentDescription::createObject(bool wrapped)
{
    if (wrapped) return createInstance(nullptr);
    // Without a wrapper nothing calls the release hook when this object ends.
    return instanceFunction ? instanceFunction(userData, nullptr) : nullptr;
}

} // namespace Quelmarsh
