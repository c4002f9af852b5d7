/*
 * Keeps the settings pool that the process shares and orders its life from loading to saving. The
 * static pool registers itself in gDefaultPool, and three class records answer that same object.
 * After load has filled the pool, applyAutoSavers restores the savers, runs the post-load hooks
 * and unlocks save, which runs the pre-save hooks, asks the veto and writes one file or one per
 * group.
 */
#include "framework/services/fglobaldefaultpool.h"

#include "base/codepage.h"
#include "base/metaclass.h"
#include "framework/services/fdefaults.h"
#include "framework/services/md5.h"
#include "framework/streams/archives/fattributes.h"
#include "framework/streams/archives/fxmlarchive.h"

namespace Quelmarsh
{

MetaClass FGlobalDefaultPool::metaClassRecord("FGlobalDefaultPool", nullptr, nullptr,
                                              &FDefaultPool::metaClassRecord);

// Null by constant initialisation, before any constructor runs, so the test in the pool's
// constructor works in whatever order static objects are made.
FGlobalDefaultPool* gDefaultPool = nullptr;

namespace
{

std::vector<FGlobalDefaultPool::Hook>& preSaveHooks()
{
    // A local static, so that a static object of another source file can add a hook before this
    // file's own statics are made.
    static std::vector<FGlobalDefaultPool::Hook> hooks;
    return hooks;
}

std::vector<FGlobalDefaultPool::Hook>& postLoadHooks()
{
    static std::vector<FGlobalDefaultPool::Hook> hooks;
    return hooks;
}

FGlobalDefaultPool::SaveVeto saveVeto = nullptr;
FGlobalDefaultPool::LoadVeto loadVeto = nullptr;

FUnknown* globalPoolView()
{
    if (!gDefaultPool) return nullptr;
    return gDefaultPool->asInterface();
}

const FUID kPoolClassId = IDefaultPool::iid;
const FUID kPool2ClassId = IDefaultPool2::iid;
const FUID kPool3ClassId = IDefaultPool3::iid;
MetaClass poolClass(nullptr, &globalPoolView, &kPoolClassId);
MetaClass pool2Class(nullptr, &globalPoolView, &kPool2ClassId);
MetaClass pool3Class(nullptr, &globalPoolView, &kPool3ClassId);

// The process-wide instance, made before main.
FGlobalDefaultPool theGlobalPool;

} // namespace

FGlobalDefaultPool::FGlobalDefaultPool()
{
    if (!gDefaultPool) gDefaultPool = this;
}

FGlobalDefaultPool::FGlobalDefaultPool(const FGlobalDefaultPool& other)
    : FDefaultPool(other), perGroupFiles(other.perGroupFiles), loaded(other.loaded),
      extracted(other.extracted)
{
}

FGlobalDefaultPool::~FGlobalDefaultPool()
{
    if (gDefaultPool == this) gDefaultPool = nullptr;
}

void FGlobalDefaultPool::addPreSaveHook(Hook hook)
{
    if (hook) preSaveHooks().push_back(hook);
}

void FGlobalDefaultPool::addPostLoadHook(Hook hook)
{
    if (hook) postLoadHooks().push_back(hook);
}

void FGlobalDefaultPool::setSaveVeto(SaveVeto veto)
{
    saveVeto = veto;
}

void FGlobalDefaultPool::setLoadVeto(LoadVeto veto)
{
    loadVeto = veto;
}

FGlobalDefaultPool::LoadVeto FGlobalDefaultPool::currentLoadVeto()
{
    return loadVeto;
}

String FGlobalDefaultPool::groupFileName(const char8* name)
{
    String text(name ? name : "");
    const Md5Digest digest = md5Digest(text);
    static constexpr char8 kHex[] = "0123456789ABCDEF";
    char8 hex[33] = {};
    for (size_t i = 0; i < digest.size(); ++i)
    {
        // The high half of a byte comes first: 0x3F gives '3' and then 'F'. Sixteen bytes fill 32
        // places, and the last zero ends the text.
        hex[i * 2] = kHex[digest[i] >> 4];
        hex[i * 2 + 1] = kHex[digest[i] & 0xF];
    }
    String result;
    result.assign(hex);
    result.toWideString(kCP_US_ASCII);
    return result;
}

bool FGlobalDefaultPool::applyAutoSavers()
{
    if (FAttributes* data = getAutoSaverData())
        for (CmObject* saver : getAutoSavers())
            if (FAttributes* stored = data->getAttributes(saver->isA())) saver->restoreAttributes(stored);
    for (Hook hook : postLoadHooks())
        hook();
    // Until this is set save answers false, so a pool that has not come through here cannot
    // overwrite the stored settings.
    loaded = true;
    setAutoSaverData(nullptr);
    return true;
}

bool FGlobalDefaultPool::save(bool runPreSaveHooks)
{
    if (!loaded) return false;
    if (runPreSaveHooks)
        for (Hook hook : preSaveHooks())
            hook();
    if (saveVeto && !saveVeto()) return true;
    if (perGroupFiles)
    {
        // Kept in a variable so that the auto-saver file is still attempted when a group file has
        // failed.
        const bool groupsWritten = saveGroupFiles();
        return saveAutoSaverFile() && groupsWritten;
    }
    return FXmlArchive::saveFile(u"Defaults", "Defaults", this, false);
}

bool FGlobalDefaultPool::hasExtractedMark()
{
    FDefaults* group = getDefaults(kPoolGroup, 0, true);
    return group && group->hasKey(kExtractedMark);
}

} // namespace Quelmarsh
