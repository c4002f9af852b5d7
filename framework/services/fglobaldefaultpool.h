#pragma once

#include "base/fstring.h"
#include "framework/services/fdefaultpool.h"

#include <vector>

namespace Quelmarsh
{

class FNPath;

// The process-wide settings pool: one static instance, made before main and reached
// through gDefaultPool; the class factory answers it for the three pool ids. Its
// groups live in memory unless the application calls load, applyAutoSavers and save.
//
// Storage in the preferences folder, files owner-only in folders made 0700:
//   single file  "Defaults.xml", root "Defaults", the whole pool;
//   per group    "Defaults/<groupFileName>.xml", root "Defaults", one group each, and
//                "Defaults/AutoSaver.xml", root "AutoSaver", the auto-savers' lists;
//   backups      "Defaults.xml.backup", or the folder "Defaults (Backup)".
// Every file is written new and renamed over the previous one. A process that knows
// no preferences folder reads nothing and writes nothing (save answers false). The
// first pool made in the process is the one gDefaultPool names; others (tests) leave
// it alone.
class FGlobalDefaultPool : public FDefaultPool
{
public:
    QM_DECLARE_CM_CLASS(FGlobalDefaultPool, FDefaultPool)

    using Hook = void (*)();
    using SaveVeto = bool (*)();
    using LoadVeto = bool (*)(FGlobalDefaultPool* pool);

    FGlobalDefaultPool();
    FGlobalDefaultPool(const FGlobalDefaultPool& other);
    ~FGlobalDefaultPool() override;

    // The instance is static: counting does nothing.
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    FGlobalDefaultPool* clone() const override { return new FGlobalDefaultPool(*this); }

    void setPerGroupFiles(bool perGroup) { perGroupFiles = perGroup; }
    bool hasPerGroupFiles() const { return perGroupFiles; }
    // Reads the pool (or, per group, the auto-saver data; groups come one by one
    // through loadGroup). False when refused by the load veto or nothing was read.
    bool load();
    // Hands the auto-savers their stored lists, runs the post-load hooks and allows
    // saving from then on. True.
    bool applyAutoSavers();
    // False before applyAutoSavers and when a file could not be written; true with
    // nothing written when the save veto refuses.
    bool save(bool runPreSaveHooks = true);
    // Per group: the group's file, when there is one that reads.
    FDefaults* loadGroup(const char8* name) override;
    bool makeBackup();
    bool restoreBackup();
    bool trash();

    bool isLoaded() const { return loaded; }
    bool wasExtracted() const { return extracted; }

    static void addPreSaveHook(Hook hook);
    static void addPostLoadHook(Hook hook);
    static void setSaveVeto(SaveVeto veto);
    static void setLoadVeto(LoadVeto veto);

    // The upper-case hex MD5 digest of the name's 8-bit text.
    static String groupFileName(const char8* name);

    // The group marking a single file whose contents were taken over, and its key.
    static constexpr const char8* kPoolGroup = "FGlobalDefaultPool";
    static constexpr const char8* kExtractedMark = "Preferences extraced";

private:
    static LoadVeto currentLoadVeto();
    bool saveGroupFiles();
    bool saveAutoSaverFile();
    bool hasExtractedMark();

    bool perGroupFiles = false;
    bool loaded = false;
    bool extracted = false;
};

extern FGlobalDefaultPool* gDefaultPool;

} // namespace Quelmarsh
