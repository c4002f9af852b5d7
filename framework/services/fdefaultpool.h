#pragma once

#include "cm/cmobject.h"
#include "framework/services/idefaultpool.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace Quelmarsh
{

class FDefaults;

// Settings groups by name (case-sensitive) and version. Asking for a group with
// another version than the one held replaces it by an empty group of the asked
// version, so a caller that changes its layout only raises the version. The pool
// holds one reference to each group; getDefaults lends it until the group is
// replaced, removed or the pool is closed or restored. No lock: one thread at a time.
class FDefaultPool : public CmObject, public IDefaultPool3
{
public:
    QM_DECLARE_CM_CLASS(FDefaultPool, CmObject)

    FDefaultPool() = default;
    FDefaultPool(const FDefaultPool& other);
    FDefaultPool& operator=(const FDefaultPool&) = delete;
    ~FDefaultPool() override;

    // The three pool ids answer the IDefaultPool3 view.
    tresult queryInterface(const FUID& interfaceId, void** object) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }
    FDefaultPool* clone() const override { return new FDefaultPool(*this); }
    // "Entries": one nested list per group with values; "AutoSavers": what each
    // auto-saver stores, under its class name.
    bool storeAttributes(FAttributes* attributes) override;
    bool restoreAttributes(FAttributes* attributes) override;

    // Null for an empty name, after close, or when create is clear and no group of
    // that version is held or stored.
    FDefaults* getDefaults(const char8* name, int32 version, bool create);
    void removeGroup(const char8* name);
    bool setObjectInGroup(const char8* group, int32 version, const char8* key, CmObject* object);
    CmObject* getListInGroup(const char8* group, int32 version, const char8* key, const char8* className);
    // A group read from storage with a reference for the caller; this pool has none.
    virtual FDefaults* loadGroup(const char8* name);
    // Stored and restored with the pool; not counted.
    void addAutoSaver(CmObject* object);
    // Drops every group and auto-saver; from then on no group can be had.
    void close();

    // The interface operations reach the group of the name that is held, whatever
    // its version, and make one of version 0 only when none is held.
    tresult setInt(const char8* group, const char8* key, int32 value) override;
    tresult getInt(const char8* group, const char8* key, int32& value) override;
    tresult setFloat(const char8* group, const char8* key, double value) override;
    tresult getFloat(const char8* group, const char8* key, double& value) override;
    tresult setString8(const char8* group, const char8* key, const char8* text) override;
    const char8* getString8(const char8* group, const char8* key) override;
    tresult setObject(const char8* group, const char8* key, FUnknown* object) override;
    FUnknown* getObject(const char8* group, const char8* key) override;
    tresult setString16(const char8* group, const char8* key, const char16* text) override;
    const char16* getString16(const char8* group, const char8* key) override;
    tresult setString(const char8* group, const char8* key, const char16* text) override;
    const char16* getString(const char8* group, const char8* key) override;

    IDefaultPool3* asInterface() { return this; }
    int32 countGroups() const { return int32(groups.size()); }

protected:
    // The group under its name, replacing (and releasing) one held there.
    void insert(FDefaults* group);
    void dropAllGroups();
    // The data the auto-savers stored, as read; null when none. Not owned by callers.
    FAttributes* getAutoSaverData() const { return autoSaverData; }
    void setAutoSaverData(FAttributes* data);
    const std::vector<CmObject*>& getAutoSavers() const { return autoSavers; }
    const std::vector<std::string>& getRemovedNames() const { return removedNames; }
    // What the auto-savers store, one nested list per auto-saver under its class name.
    FAttributes* storeAutoSavers();
    void setLoadRefused(bool refused) { loadRefused = refused; }

    std::unordered_map<std::string, FDefaults*> groups;

private:
    // The interface operations' group.
    FDefaults* groupForInterface(const char8* name);

    std::vector<CmObject*> autoSavers;
    std::vector<std::string> removedNames;
    FAttributes* autoSaverData = nullptr;
    bool closed = false;
    bool loadRefused = false;
};

// A pool that a component makes by class id and keeps in an XML attribute file of
// its own in the preferences folder.
class FPlugDefaults : public FDefaultPool, public IPlugDefaults
{
public:
    FPlugDefaults() = default;

    // IPlugDefaults answers this view, the pool ids the IDefaultPool3 view.
    tresult queryInterface(const FUID& interfaceId, void** object) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }
    FPlugDefaults* clone() const override { return new FPlugDefaults(*this); }

    // The pool restored from the named root element of the file.
    tresult load(const char16* fileName, const char8* rootName) override;
    // Written without asking; the previous file survives a failed save.
    tresult save(const char16* fileName, const char8* rootName) override;

    // The class factory's creator: a new pool's IPlugDefaults view.
    static FUnknown* createInstance();
};

} // namespace Quelmarsh
