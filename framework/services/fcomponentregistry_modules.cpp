// How the registry meets modules: the classes of a module come from its cache group,
// from its loaded factory, from a factory that registers itself, or from a module
// info object.
#include "framework/services/fcomponentregistry.h"

#include "framework/filesystem/native/fnfilesystem.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/services/classrecordfields.h"
#include "framework/services/fdefaultpool.h"
#include "framework/services/fdefaults.h"
#include "framework/services/fmodule.h"
#include "framework/services/fplugincomponent.h"
#include "framework/services/moduleinfo.h"

#include <cstring>
#include <utility>

namespace Quelmarsh
{

namespace
{

using ClassRecordFields::copyInto;
using ClassRecordFields::textOf;

// These six value names are shared by registerFromModule, which writes them, and
// registerFromCache, which reads them back, so both must use the same text. A changed name leaves
// values in existing cache groups that the reader no longer finds.
constexpr char8 kVendor[] = "Vendor";
constexpr char8 kUrl[] = "Url";
constexpr char8 kEmail[] = "Email";
constexpr char8 kFlags[] = "Flags";
constexpr char8 kNumClasses[] = "NumClasses";
constexpr char8 kArchitectures[] = "Archi";

// The value name of one class's entry: "Class 00 - CID" and so on.
String classValueName(int32 index, const char8* entry)
{
    // The index is padded to two digits and grows beyond that: 7 with "Name" gives "Class 07 -
    // Name", 100 gives "Class 100 - Name". writeClassValues and readClassValues both build their
    // names here, so the format can't drift between them.
    String name;
    name.printf("Class %02i - %s", index, entry);
    return name;
}

// The cast rests on the type name given as text, so the string must stay in step with the class
// name. A null module and a module of another type both come back as null, which lets callers test
// once.
FModule* asModule(FModuleBase* module)
{
    return module && module->isTypeOf("FModule", true) ? static_cast<FModule*>(module) : nullptr;
}

// The factory's faces beyond the first, each with its reference; null for none.
struct FactoryFaces
{
    explicit FactoryFaces(IPluginFactory* factory)
        : factory2(queryInterfaceOf<IPluginFactory2>(factory)),
          factory3(queryInterfaceOf<IPluginFactory3>(factory))
    {
    }
    // The references taken in the constructor end here, so the object must be destroyed while the
    // factory is still in use. Callers keep it in a scope that closes before the module's
    // releaseUse.
    ~FactoryFaces()
    {
        if (factory2) factory2->release();
        if (factory3) factory3->release();
    }
    // A copy would release the same two references a second time.
    FactoryFaces(const FactoryFaces&) = delete;
    FactoryFaces& operator=(const FactoryFaces&) = delete;

    IPluginFactory2* factory2;
    IPluginFactory3* factory3;
};

// The Unicode record of a class, from whichever record the factory speaks.
ClassInfoUnicode readClassRecord(IPluginFactory& factory, const FactoryFaces& faces, int32 index)
{
    ClassInfoUnicode record;
    // The richest face wins: factory3 fills the Unicode record directly, while the two older forms
    // go through the narrow record below and are widened.
    if (faces.factory3)
    {
        fetchClassInfoUnicode(*faces.factory3, index, record);
        return record;
    }
    // Zeroed first because getClassInfo fills just the shorter ClassInfo. The cast relies on
    // ClassInfo2 beginning with the same fields, and whatever lies beyond them, such as vendor and
    // version, then stays empty.
    ClassInfo2 plain{};
    if (faces.factory2)
        fetchClassInfo2(*faces.factory2, index, plain);
    else
        factory.getClassInfo(index, reinterpret_cast<ClassInfo*>(&plain));
    std::memset(&record, 0, sizeof record);
    std::memcpy(record.cid, plain.cid, sizeof record.cid);
    record.cardinality = plain.cardinality;
    std::memcpy(record.category, plain.category, sizeof record.category);
    record.classFlags = plain.classFlags;
    std::memcpy(record.subCategories, plain.subCategories, sizeof record.subCategories);
    ClassRecordFields::widenInto(record.name, plain.name);
    ClassRecordFields::widenInto(record.vendor, plain.vendor);
    ClassRecordFields::widenInto(record.version, plain.version);
    ClassRecordFields::widenInto(record.sdkVersion, plain.sdkVersion);
    return record;
}

FUID classIdOf(const ClassInfoUnicode& record)
{
    FUID classId;
    std::memcpy(classId.bytes(), record.cid, sizeof record.cid);
    return classId;
}

// The value types here must match the getters in readClassValues: category and subcategories are
// 8-bit text, the class id and the remaining texts are 16-bit, which is why the id's digits are
// widened before they are stored.
void writeClassValues(FDefaults& group, int32 index, const ClassInfoUnicode& record)
{
    String text = ClassRecordFields::classIdText(classIdOf(record));
    text.toWideString();
    group.setString16(classValueName(index, "CID").text8(), text.text16());
    group.setInt(classValueName(index, "Cardinality").text8(), record.cardinality);
    group.setString8(classValueName(index, "Category").text8(), textOf(record.category).text8());
    group.setString16(classValueName(index, "Name").text8(), textOf(record.name).text16());
    // Stored as 64 bits so that a flag in the top bit stays positive: 0x80000000 is 2147483648,
    // which an int32 can't hold. The reader narrows it to uint32 again.
    group.setInt64(classValueName(index, "ClassFlags").text8(), record.classFlags);
    group.setString8(classValueName(index, "SubCategories").text8(), textOf(record.subCategories).text8());
    group.setString16(classValueName(index, "Vendor").text8(), textOf(record.vendor).text16());
    group.setString16(classValueName(index, "Version").text8(), textOf(record.version).text16());
    group.setString16(classValueName(index, "SdkVersion").text8(), textOf(record.sdkVersion).text16());
}

// One class from the cache group; false when a required value is missing or bad.
bool readClassValues(const FDefaults& group, int32 index, ClassInfoUnicode& record)
{
    // Class id, cardinality, category and name are required. The other values don't make the read
    // fail when they are missing.
    std::memset(&record, 0, sizeof record);
    const char16* cid = group.getString16(classValueName(index, "CID").text8());
    int32 cardinality = 0;
    const char8* category = group.getString8(classValueName(index, "Category").text8());
    const char16* name = group.getString16(classValueName(index, "Name").text8());
    if (!cid || !group.getInt(classValueName(index, "Cardinality").text8(), cardinality) || !category ||
        !name)
        return false;
    String digits(cid);
    digits.toMultiByte();
    FUID classId;
    // The length is tested before parsing, so an id text with, say, 31 digits is refused and
    // doesn't become a partial id.
    if (digits.length() != 32 || !classId.fromString(digits.text8())) return false;
    std::memcpy(record.cid, classId.bytes(), sizeof record.cid);
    record.cardinality = cardinality;
    copyInto(record.category, category);
    copyInto(record.name, name);
    int64 flags = 0;
    group.getInt64(classValueName(index, "ClassFlags").text8(), flags);
    record.classFlags = uint32(flags);
    copyInto(record.subCategories, group.getString8(classValueName(index, "SubCategories").text8()));
    copyInto(record.vendor, group.getString16(classValueName(index, "Vendor").text8()));
    copyInto(record.version, group.getString16(classValueName(index, "Version").text8()));
    copyInto(record.sdkVersion, group.getString16(classValueName(index, "SdkVersion").text8()));
    return true;
}

// The snapshot picture of a class in the snapshot folder, when the file exists.
String snapshotOf(const FNPath* folder, const ClassInfoUnicode& record)
{
    String text;
    if (!folder) return text;
    String name = ClassRecordFields::classIdText(classIdOf(record));
    name.append("_snapshot.png");
    name.toWideString();
    FNPath* picture = FNPath::childOf(name.text16(), *folder, kPathFile);
    FNFileSystem* fileSystem = FNFileSystem::instance();
    // The result stays empty unless the file exists, and textOrNull later turns that empty text
    // into a null snapshot path. The file name looked for is the class id's text followed by
    // "_snapshot.png".
    if (fileSystem && fileSystem->exists(picture)) picture->getText(text);
    picture->release();
    text.toWideString();
    return text;
}

// The units of a wide text, null for an empty one.
const char16* textOrNull(const String& text)
{
    // The answer points into the String's own buffer, so the String must outlive the use of the
    // pointer. Callers therefore keep the snapshot in a named variable across the addModuleClass
    // call.
    return text.isEmpty() || !text.isWideString() ? nullptr : static_cast<const char16*>(text.rawBuffer());
}

} // namespace

FModuleBase* FComponentRegistry::createModule(const FNPath& path)
{
    // One listener's refusal is enough, and the rest are then not asked. Callers have to expect
    // null, as registerFromModuleInfo does through asModule.
    for (IComponentRegistryListener* listener : listeners)
        if (!listener->acceptModule(&path)) return nullptr;
    return new FModule(path);
}

// One match has a wide effect: registerFromCache then refuses the module's whole cache group, and
// registerFromModuleInfo turns down the whole info object.
bool FComponentRegistry::isUncachedName(const String& name) const
{
    for (const String& uncached : uncachedNames)
        if (uncached.length() == name.length() && uncached.compare(name) == 0) return true;
    return false;
}

bool FComponentRegistry::moduleAcceptsCategories(FModule* module)
{
    IPluginFactory* factory = module->getFactory(true);
    // The answer is computed before releaseUse, because the factory pointer must not be used once
    // the module's use has ended. The use is ended even when no factory came back.
    const bool accepted = factory && acceptsModuleCategories(factory);
    module->releaseUse();
    return accepted;
}

bool FComponentRegistry::admitModuleClass(const ClassInfoUnicode& record)
{
    const FUID classId = classIdOf(record);
    String category = textOf(record.category);
    const String sdkVersion = textOf(record.sdkVersion);
    const String version = textOf(record.version);
    // Both versions come from the new record, and checkReplacement weighs them against the class
    // already in the category. On 0 the old description is removed here, before the caller adds
    // its own, so the two don't stand side by side under one id.
    switch (checkReplacement(classId, category.isEmpty() ? "" : category.text8(), &sdkVersion, &version))
    {
    case 1:
        return false;
    case 0:
        unregisterClass(classId);
        return true;
    default:
        return true;
    }
}

FComponentDescription* FComponentRegistry::addModuleClass(FModule* module, const ClassInfoUnicode& record,
                                                          const char16* pathOverride, int32 architectures,
                                                          const char16* snapshotPath,
                                                          std::vector<FUID> compatibleIds,
                                                          const String& subFolder)
{
    // The new description's reference passes to the table through registerDescription, so the
    // returned pointer is borrowed and callers don't release it. The subfolder is set first, so
    // the description is complete by the time it is registered.
    auto* description = new FPluginComponent(module, record, pathOverride, architectures, snapshotPath,
                                             std::move(compatibleIds));
    description->setSubFolder(subFolder);
    registerDescription(description);
    return description;
}

bool FComponentRegistry::registerFromCache(FDefaults* group, FModuleBase* base)
{
    FModule* module = asModule(base);
    if (!module || !group) return false;
    FactoryInfo info{};
    copyInto(info.vendor, group->getString8(kVendor));
    copyInto(info.url, group->getString8(kUrl));
    copyInto(info.email, group->getString8(kEmail));
    info.flags = int32(group->getInt64(kFlags));
    // The factory info is set before the checks below, so the module has it even when the cache is
    // turned down.
    module->setFactoryInfo(info);
    if (info.flags & kNoCacheFactory) return false;

    int32 architectures = 0;
    // When the group has no architectures value, the module is asked and its answer is written
    // back, so the next read finds it in the group.
    if (!group->getInt(kArchitectures, architectures) && module->getArchitectures(architectures))
        group->setInt(kArchitectures, architectures);
    // The factory is loaded just for modules without kUnicodeFactory; with the flag set, the test
    // ends early and the category filter isn't consulted.
    if (!(info.flags & kUnicodeFactory) && !moduleAcceptsCategories(module)) return false;
    for (IComponentRegistryListener* listener : listeners)
        listener->moduleFromCache(module);

    const int32 count = int32(group->getInt64(kNumClasses));
    // registerFromModule stores -1 for a factory that must not be cached, so such a group ends
    // here at the latest.
    if (count < 1) return false;
    std::vector<ClassInfoUnicode> records(static_cast<std::size_t>(count));
    // The records are read in full before the first one is registered. With 8 classes and a bad
    // entry at index 5, the method returns false and the table is unchanged.
    for (int32 i = 0; i < count; ++i)
        if (!readClassValues(*group, i, records[std::size_t(i)]) ||
            isUncachedName(textOf(records[std::size_t(i)].name)))
            return false;

    // May be null, which snapshotOf answers with an empty text. The returns above come before this
    // point, so the single release after the loop is enough.
    FNPath* snapshots = snapshotFolder(*module->getPath());
    const String subFolder = relativeSubFolder(*module->getPath());
    for (const ClassInfoUnicode& record : records)
    {
        if (ClassRecordFields::isZero(classIdOf(record))) continue;
        if (!admitModuleClass(record)) continue;
        const String snapshot = snapshotOf(snapshots, record);
        addModuleClass(module, record, nullptr, architectures, textOrNull(snapshot), {}, subFolder);
        for (IPluginInitHook* hook : initHooks())
            hook->onCachedClass(module, record, group);
    }
    if (snapshots) snapshots->release();
    return true;
}

bool FComponentRegistry::registerFromModule(FDefaults* group, FModuleBase* base)
{
    FModule* module = asModule(base);
    // A path remembered as failed is turned away before the module is loaded again.
    if (!module || !group || isFailedPath(*module->getPath())) return false;
    for (IComponentRegistryListener* listener : listeners)
        listener->moduleLoading(module);

    // Counts admitted classes, not the factory's classes; the result of the method hangs on it.
    int32 registered = 0;
    IPluginFactory* factory = module->getFactory(true);
    const int32 count = factory ? factory->countClasses() : 0;
    if (count >= 1)
    {
        FactoryInfo info;
        fetchFactoryInfo(*factory, info);
        module->setFactoryInfo(info);
        const bool cached = !(info.flags & kNoCacheFactory);
        group->setString8(kVendor, textOf(info.vendor).text8());
        group->setString8(kUrl, textOf(info.url).text8());
        group->setString8(kEmail, textOf(info.email).text8());
        group->setInt(kFlags, info.flags);
        // The -1 makes a later registerFromCache stop at its class count, and no class values are
        // written for such a factory either.
        group->setInt(kNumClasses, cached ? count : -1);
        int32 architectures = 0;
        if (module->getArchitectures(architectures)) group->setInt(kArchitectures, architectures);
        if (!(info.flags & kUnicodeFactory) && !acceptsModuleCategories(factory))
        {
            // This exit needs its own releaseUse to balance getFactory(true). The path isn't
            // remembered as failed here, since the filter refused the module and not its loading.
            module->releaseUse();
            return false;
        }
        // Lives inside this block so that its references are released before releaseUse below.
        const FactoryFaces faces(factory);
        FNPath* snapshots = snapshotFolder(*module->getPath());
        const String subFolder = relativeSubFolder(*module->getPath());
        for (int32 i = 0; i < count; ++i)
        {
            const ClassInfoUnicode record = readClassRecord(*factory, faces, i);
            if (ClassRecordFields::isZero(classIdOf(record))) continue;
            if (!admitModuleClass(record)) continue;
            if (cached) writeClassValues(*group, i, record);
            const String snapshot = snapshotOf(snapshots, record);
            FComponentDescription* description =
                addModuleClass(module, record, nullptr, architectures, textOrNull(snapshot), {}, subFolder);
            ++registered;
            // Listeners and hooks hear of a class after it is in the table, so they can already
            // look it up.
            for (IComponentRegistryListener* listener : listeners)
                listener->moduleClassAdded(module, description);
            for (IPluginInitHook* hook : initHooks())
                hook->onLoadedClass(module, record, group);
        }
        if (snapshots) snapshots->release();
    }
    // Reached with or without a factory, and balances getFactory(true) above.
    module->releaseUse();
    // A module counts as failed when no class was admitted: the factory is missing or empty, the
    // ids are zero, or registered classes were kept instead.
    if (registered > 0) return true;
    rememberFailedPath(*module->getPath());
    return false;
}

int32 FComponentRegistry::registerPluginFactory(IPluginFactory* factory, FUnknown* context)
{
    FModule* module = nullptr;
    // The caller passes just a factory, so its module is found by comparing factory pointers. A
    // null factory matches no module and gives 2, as does a factory whose module isn't in the
    // list.
    for (int32 i = 0; i < getModuleCount() && !module; ++i)
        if (FModule* candidate = asModule(getModuleAt(i));
            candidate && factory && candidate->getFactory(false) == factory)
            module = candidate;
    if (!module) return 2;
    int32 architectures = 0;
    module->getArchitectures(architectures);
    const FactoryFaces faces(factory);
    auto* paths = queryInterfaceOf<IComponentPathInfo>(context);
    const int32 count = factory->countClasses();
    for (int32 i = 0; i < count; ++i)
    {
        const ClassInfoUnicode record = readClassRecord(*factory, faces, i);
        if (ClassRecordFields::isZero(classIdOf(record))) continue;
        char16 modulePath[1024] = {};
        char16 subFolder[1024] = {};
        if (paths)
        {
            // A failed query empties its buffer, dropping whatever was written to it, and the
            // forced zero in the last unit keeps a text that fills all 1024 units terminated.
            if (paths->getModulePath(&record, modulePath, 1024) != kResultOk) modulePath[0] = 0;
            if (paths->getSubFolder(&record, subFolder, 1024) != kResultOk) subFolder[0] = 0;
            modulePath[1023] = subFolder[1023] = 0;
        }
        // Unlike the other routes, this one writes nothing to the cache, looks for no snapshot,
        // and calls neither listeners nor hooks itself.
        if (admitModuleClass(record))
            addModuleClass(module, record, modulePath, architectures, nullptr, {}, String(subFolder));
    }
    if (paths) paths->release();
    return 0;
}

bool FComponentRegistry::registerFromModuleInfo(const ModuleInfo& info)
{
    String pathText;
    if (!pathText.fromUTF8(info.getPath().c_str())) return false;
    pathText.toWideString();
    FNPath* path = FNPath::fromNativePath(pathText.text16(), kPathPackage);
    FModuleBase* created = createModule(*path);
    path->release();
    FModule* module = asModule(created);
    // Covers a listener's veto, where created is null, as well as a module already in the list,
    // whose fresh duplicate is released.
    if (!module || isRegistered(*module))
    {
        if (created) created->release();
        return false;
    }
    FactoryInfo factoryInfo{};
    copyInto(factoryInfo.vendor, info.getVendor().c_str());
    copyInto(factoryInfo.url, info.getUrl().c_str());
    copyInto(factoryInfo.email, info.getEmail().c_str());
    factoryInfo.flags = info.getFlags();
    module->setFactoryInfo(factoryInfo);
    // Here too the factory is loaded for the filter question when kUnicodeFactory is missing; with
    // the flag, the info object alone is enough.
    if ((!(factoryInfo.flags & kUnicodeFactory) && !moduleAcceptsCategories(module)))
    {
        module->release();
        return false;
    }
    for (IComponentRegistryListener* listener : listeners)
        listener->moduleFromCache(module);

    struct Kept
    {
        ClassInfoUnicode record;
        String snapshot;
        std::vector<FUID> compatible;
    };
    // Entries are checked and converted into this list first, so one bad entry rejects the info
    // object before a class reaches the table.
    std::vector<Kept> kept;
    const std::vector<const ModuleInfo::ClassEntry*> entries = info.getClasses();
    // An info object without classes is refused like one with a bad entry.
    bool valid = !entries.empty();
    for (const ModuleInfo::ClassEntry* entry : entries)
    {
        FUID classId;
        const std::string digits = entry->getClassId();
        const std::string category = entry->getCategory();
        String name, vendor, version, sdkVersion;
        if (digits.size() != 32 || !classId.fromString(digits.c_str()) || category.empty() ||
            entry->getName().empty() || !name.fromUTF8(entry->getName().c_str()) || isUncachedName(name) ||
            !vendor.fromUTF8(entry->getVendor().c_str()) || !version.fromUTF8(entry->getVersion().c_str()) ||
            !sdkVersion.fromUTF8(entry->getSdkVersion().c_str()))
        {
            valid = false;
            break;
        }
        // A zero id drops just this entry, and it is tested after the checks above, so an entry
        // with a zero id and an empty name still rejects the whole object.
        if (ClassRecordFields::isZero(classId)) continue;
        Kept& next = kept.emplace_back();
        std::memset(&next.record, 0, sizeof next.record);
        std::memcpy(next.record.cid, classId.bytes(), sizeof next.record.cid);
        next.record.cardinality = entry->getCardinality();
        copyInto(next.record.category, category.c_str());
        name.toWideString();
        vendor.toWideString();
        version.toWideString();
        sdkVersion.toWideString();
        copyInto(next.record.name, name.isEmpty() ? u"" : name.text16());
        copyInto(next.record.vendor, vendor.isEmpty() ? u"" : vendor.text16());
        copyInto(next.record.version, version.isEmpty() ? u"" : version.text16());
        copyInto(next.record.sdkVersion, sdkVersion.isEmpty() ? u"" : sdkVersion.text16());
        next.record.classFlags = entry->getClassFlags();
        copyInto(next.record.subCategories, entry->getSubCategories().c_str());
        next.snapshot.fromUTF8(entry->getSnapshotPath().c_str());
        next.snapshot.toWideString();
        // A malformed compatible id is left out without rejecting the class.
        for (const std::string& text : entry->getCompatibleClassIds())
            if (FUID compatible; text.size() == 32 && compatible.fromString(text.c_str()))
                next.compatible.push_back(compatible);
    }
    if (!valid)
    {
        module->release();
        return false;
    }

    // Without a cache pool the group is null, so hooks called from this method must be ready for a
    // null group.
    FDefaults* group = getCachePool() ? getCachePool()->getDefaults(cacheKey(*module->getPath()).text8(),
                                                                    kCacheVersion, true)
                                      : nullptr;
    const String subFolder = relativeSubFolder(*module->getPath());
    for (Kept& entry : kept)
    {
        if (!admitModuleClass(entry.record)) continue;
        // The compatible ids are moved out of the entry, but its record stays intact for the hooks
        // that follow.
        addModuleClass(module, entry.record, nullptr, info.getArchitectures(), textOrNull(entry.snapshot),
                       std::move(entry.compatible), subFolder);
        for (IPluginInitHook* hook : initHooks())
            hook->onCachedClass(module, entry.record, group);
    }
    // The failure exits above release the module themselves. From here on it belongs to the module
    // list, so it isn't released.
    appendModule(module);
    return true;
}

} // namespace Quelmarsh
