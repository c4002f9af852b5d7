#include "client/factory/cpluginfactory.h"

#include "client/factory/pluginrecords.h"

#include <cstring>
#include <new>

namespace Quelmarsh
{

namespace
{

CPluginFactory* currentFactory = nullptr;

bool sameId(const uint8* bytes, const uint8* otherBytes)
{
    return bytes && otherBytes && std::memcmp(bytes, otherBytes, 16) == 0;
}

} // namespace

CPluginFactory::CPluginFactory(const FactoryInfo& info) : factoryInfo(info) {}

CPluginFactory::~CPluginFactory()
{
    if (currentFactory == this) currentFactory = nullptr;
}

IPluginFactory* CPluginFactory::acquire(const FactoryInfo& info, void (*registerClasses)(CPluginFactory&))
{
    if (currentFactory)
    {
        currentFactory->addRef();
        return currentFactory;
    }
    currentFactory = new CPluginFactory(info);
    if (registerClasses) registerClasses(*currentFactory);
    return currentFactory;
}

CPluginFactory* CPluginFactory::current()
{
    return currentFactory;
}

bool CPluginFactory::registerClass(const ClassInfo* info, CreateFunction create, void* context)
{
    if (!info) return false;
    ClassInfo2 full{};
    std::memcpy(&full, info, sizeof *info);
    return registerClass(&full, create, context);
}

bool CPluginFactory::registerClass(const ClassInfo2* info, CreateFunction create, void* context)
{
    if (!info || !create) return false;
    return append({*info, widenClassInfo(*info), create, context, false});
}

bool CPluginFactory::registerClass(const ClassInfoUnicode* info, CreateFunction create, void* context)
{
    if (!info || !create) return false;
    return append({ClassInfo2{}, *info, create, context, true});
}

bool CPluginFactory::append(const ClassEntry& entry)
{
    if (classes.size() == classes.capacity())
    {
        try
        {
            classes.reserve(classes.capacity() + kGrowth);
        }
        catch (const std::bad_alloc&)
        {
            return false;
        }
    }
    classes.push_back(entry);
    return true;
}

bool CPluginFactory::isClassRegistered(const FUID& classId) const
{
    for (const ClassEntry& entry : classes)
        if (sameId(entry.unicodeInfo.cid, classId.bytes())) return true;
    return false;
}

void CPluginFactory::removeAllClasses()
{
    classes.clear();
}

const CPluginFactory::ClassEntry* CPluginFactory::entryAt(int32 index) const
{
    if (index < 0 || static_cast<size_t>(index) >= classes.size()) return nullptr;
    return &classes[static_cast<size_t>(index)];
}

tresult CPluginFactory::queryInterface(const FUID& interfaceId, void** object)
{
    if (!object) return kInvalidArgument;
    if (interfaceId == FUnknown::iid || interfaceId == IPluginFactory::iid ||
        interfaceId == IPluginFactory2::iid || interfaceId == IPluginFactory3::iid)
    {
        addRef();
        *object = static_cast<IPluginFactory3*>(this);
        return kResultOk;
    }
    *object = nullptr;
    return kNoInterface;
}

uint32 CPluginFactory::addRef()
{
    return static_cast<uint32>(refCount.fetch_add(1) + 1);
}

uint32 CPluginFactory::release()
{
    const int32 count = refCount.fetch_sub(1) - 1;
    if (count == 0) delete this;
    return static_cast<uint32>(count);
}

tresult CPluginFactory::getFactoryInfo(FactoryInfo* info)
{
    if (info) *info = factoryInfo;
    return kResultOk;
}

int32 CPluginFactory::countClasses()
{
    return static_cast<int32>(classes.size());
}

tresult CPluginFactory::getClassInfo(int32 index, ClassInfo* info)
{
    const ClassEntry* entry = entryAt(index);
    if (!entry || !info) return kInvalidArgument;
    if (entry->unicodeOnly)
    {
        std::memset(info, 0, sizeof *info);
        return kResultFalse;
    }
    std::memcpy(info, &entry->info, sizeof *info);
    return kResultOk;
}

tresult CPluginFactory::getClassInfo2(int32 index, ClassInfo2* info)
{
    const ClassEntry* entry = entryAt(index);
    if (!entry || !info) return kInvalidArgument;
    if (entry->unicodeOnly)
    {
        std::memset(info, 0, sizeof *info);
        return kResultFalse;
    }
    *info = entry->info;
    return kResultOk;
}

tresult CPluginFactory::getClassInfoUnicode(int32 index, ClassInfoUnicode* info)
{
    const ClassEntry* entry = entryAt(index);
    if (!entry || !info) return kInvalidArgument;
    *info = entry->unicodeInfo;
    return kResultOk;
}

tresult CPluginFactory::createInstance(const uint8* classId, const uint8* interfaceId, void** object)
{
    if (!object) return kInvalidArgument;
    *object = nullptr;
    if (!interfaceId) return kNoInterface;
    for (const ClassEntry& entry : classes)
    {
        if (!sameId(entry.unicodeInfo.cid, classId)) continue;
        FUnknown* created = entry.create(entry.context);
        if (!created) return kNoInterface;
        FUID wanted;
        std::memcpy(wanted.bytes(), interfaceId, 16);
        const tresult result = created->queryInterface(wanted, object);
        created->release();
        if (result == kResultOk && *object) return kResultOk;
        *object = nullptr;
        return kNoInterface;
    }
    return kNoInterface;
}

tresult CPluginFactory::setHostContext(FUnknown*)
{
    return kNotImplemented;
}

} // namespace Quelmarsh
