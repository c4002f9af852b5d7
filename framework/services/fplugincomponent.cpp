/*
 * Turns a plug-in module's class record into a registry description and makes the module's objects
 * on demand. Both ways of making one start in createBareInstance, which takes a module use and
 * asks the factory. createInstance then puts the object in a delegating wrapper and offers it to
 * the plug-in wrapper rules, while createObject stops at the wrapper or hands out the bare object
 * and lists it.
 */
#include "framework/services/fplugincomponent.h"

#include "framework/filesystem/paths/fnpath.h"
#include "framework/services/classrecordfields.h"
#include "framework/services/fmodule.h"
#include "framework/services/fpluginwrapper.h"

#include <algorithm>

namespace Quelmarsh
{

namespace
{

FNPath* pathOfText(const char16* text)
{
    // Null and empty text both give null, which the rest of the class reads as no path.
    return text && *text ? FNPath::fromNativePath(text, kPathFile) : nullptr;
}

FNPath* cloneOf(const FNPath* path)
{
    return path ? path->clone() : nullptr;
}

String wideCopy(const String& text)
{
    String copy(text);
    copy.toWideString();
    return copy;
}

} // namespace

MetaClass FPluginComponent::metaClassRecord("FPluginComponent", &createCmObject<FPluginComponent>, nullptr,
                                            &FComponentDescription::metaClassRecord);

FPluginComponent::FPluginComponent(FModule* module, const ClassInfoUnicode& record,
                                   const char16* pathOverride, int32 architectures,
                                   const char16* snapshotPath, std::vector<FUID> compatibleClassIDs)
    : module(module), pathOverride(pathOfText(pathOverride)), snapshotPath(pathOfText(snapshotPath)),
      compatibleClassIDs(std::move(compatibleClassIDs))
{
    takeRecord(record);
    cardinality = record.cardinality == kSingleInstance ? kSingleInstance : kManyInstances;
    this->architectures = architectures;
    vendor = ClassRecordFields::textOf(record.vendor);
    const FactoryInfo factory = module ? module->getFactoryInfo() : FactoryInfo{};
    // The record's vendor wins, but web address and e-mail still come from the factory: a record
    // with vendor A under a factory of vendor B answers A with B's address. With neither vendor,
    // both stay empty.
    if (vendor.isEmpty()) vendor = ClassRecordFields::textOf(factory.vendor);
    if (!vendor.isEmpty())
    {
        url = ClassRecordFields::textOf(factory.url);
        email = ClassRecordFields::textOf(factory.email);
    }
}

// Each description releases its own paths, so the copy clones them; the module is not owned and
// its pointer is simply shared.
FPluginComponent::FPluginComponent(const FPluginComponent& other)
    : FComponentDescription(other), module(other.module), pathOverride(cloneOf(other.pathOverride)),
      snapshotPath(cloneOf(other.snapshotPath)), vendor(other.vendor), url(other.url), email(other.email),
      instances(other.instances), compatibleClassIDs(other.compatibleClassIDs)
{
}

FPluginComponent::~FPluginComponent()
{
    if (pathOverride) pathOverride->release();
    if (snapshotPath) snapshotPath->release();
}

String FPluginComponent::getVendor() const
{
    return wideCopy(vendor);
}

String FPluginComponent::getUrl() const
{
    return wideCopy(url);
}

String FPluginComponent::getEmail() const
{
    return wideCopy(email);
}

String FPluginComponent::getModuleName() const
{
    const FNPath* path = getModulePath();
    return path ? wideCopy(path->getName()) : String();
}

const FNPath* FPluginComponent::getModulePath() const
{
    if (pathOverride) return pathOverride;
    return module ? module->getPath() : nullptr;
}

FNPath* FPluginComponent::getSnapshotPath() const
{
    // The caller gets a reference to release, unlike getModulePath, whose answer is borrowed.
    if (snapshotPath) snapshotPath->addRef();
    return snapshotPath;
}

bool FPluginComponent::isModuleNonDiscardable() const
{
    return module && (module->getFactoryInfo().flags & kKeepLoadedFactory) != 0;
}

FUnknown* FPluginComponent::createBareInstance()
{
    if (!module) return nullptr;
    module->addUse();
    IPluginFactory* factory = module->getFactory(true);
    void* object = nullptr;
    const tresult result =
        factory ? factory->createInstance(classID.bytes(), FUnknown::iid.bytes(), &object) : kResultFalse;
    // Success needs both a good result and an object; anything else falls through to end the
    // module use taken above.
    if (result == kResultOk && object) return static_cast<FUnknown*>(object);
    if (object) static_cast<FUnknown*>(object)->release(); // a failure that still answered one
    module->releaseUse();
    return nullptr;
}

FUnknown* FPluginComponent::createInstance(FUnknown* outer)
{
    FUnknown* object = createBareInstance();
    if (!object) return nullptr;
    auto* wrapper = new CmDelegatingUnknown(object, module);
    // The wrapper now keeps the object alive, so the reference from the factory is given back.
    object->release();
    FUnknown* instance = static_cast<FObject*>(wrapper);

    // A named copy keeps the 8-bit text alive for the whole call below.
    String category8(getCategory());
    bool applied = false;
    FUnknown* standIn = applyPluginWrappers(instance, category8.text8(), this, outer, applied);
    if (!applied)
    {
        available = true;
        return instance;
    }
    // A plug-in wrapper that keeps the instance took its own reference.
    wrapper->release();
    // The mark stays as it was when the applying rules answered nothing, since the caller gets no
    // instance.
    if (standIn) available = true;
    return standIn;
}

FUnknown* FPluginComponent::createObject(bool wrapped)
{
    FUnknown* object = createBareInstance();
    if (!object) return nullptr;
    if (!wrapped)
    {
        addInstance(object);
        return object;
    }
    auto* wrapper = new CmDelegatingUnknown(object, module);
    object->release();
    return static_cast<FObject*>(wrapper);
}

// Drops one entry even for a pointer listed twice, and touches neither the object's reference nor
// the module use.
bool FPluginComponent::takeInstance(FUnknown* instance)
{
    const auto found = std::find(instances.begin(), instances.end(), instance);
    if (found == instances.end()) return false;
    instances.erase(found);
    return true;
}

} // namespace Quelmarsh
