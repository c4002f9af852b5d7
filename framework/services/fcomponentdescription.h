#pragma once

#include "base/fstring.h"
#include "base/fuid.h"
#include "cm/cmdelegatingunknown.h"
#include "cm/cmobject.h"

#include <vector>

namespace Quelmarsh
{

class FNPath;
struct ClassInfoUnicode;

// Architecture flags of the code that provides a class.
enum ComponentArchitecture : int32
{
    kComponentX86 = 0x01,
    kComponentX64 = 0x02,
    kComponentPowerPC = 0x04,
    kComponentPowerPC64 = 0x08,
    kComponentArm64 = 0x10,
    kComponentArm64EC = 0x20,
};

// One creatable class of the component registry: its class id, name (UTF-16),
// category (8-bit), cardinality, version texts and the way to make an instance. A
// plain description creates through its create function, which may be null. Ordered
// by category, then name, both case-sensitively.
class FComponentDescription : public CmObject
{
public:
    QM_DECLARE_CM_CLASS(FComponentDescription, CmObject)

    // Makes an instance for the outer object; one reference for the caller, or null.
    using CreateFunction = FUnknown* (*)(FUnknown* outer, FComponentDescription* description);

    FComponentDescription() = default;
    FComponentDescription(const char8* category, const String& name, int32 cardinality,
                          CreateFunction createFunction, const FUID& classId);
    FComponentDescription(const FComponentDescription& other) = default;
    FComponentDescription& operator=(const FComponentDescription&) = delete;

    int32 compare(const CmObject* other) const override;
    FComponentDescription* clone() const override { return new FComponentDescription(*this); }

    virtual const String& getName() const { return name; }
    // The name's 8-bit form, kept by the description until the next call.
    const char8* getName8() const;
    virtual void setName(const char8* text);
    virtual const String& getCategory() const { return category; }
    virtual const FUID& getClassID() const { return classID; }
    virtual int32 getCardinality() const { return cardinality; }
    virtual String getVendor() const;
    virtual String getUrl() const;
    virtual String getEmail() const;
    // The file name of the application bundle.
    virtual String getModuleName() const;
    // The application's Contents folder joined with the application name; no
    // reference added, null when neither is known.
    virtual const FNPath* getModulePath() const;
    // A new reference for the caller, or null.
    virtual FNPath* getSnapshotPath() const { return nullptr; }
    virtual bool isModuleNonDiscardable() const { return false; }
    // Null when the class stands in for no other.
    virtual const std::vector<FUID>* getCompatibleClassIDs() const { return nullptr; }
    virtual bool isAvailable() const { return available; }
    // Through the create function; a made instance marks the class available.
    virtual FUnknown* createInstance(FUnknown* outer);
    // createInstance without an outer object; the flag does not matter here.
    virtual FUnknown* createObject(bool wrapped);

    // The flags word, and "x86|x64|arm64|arm64EC" of its bits into the text when given.
    int32 getArchitectureText(String* text) const;
    // Given on first use from a process-wide count that starts at 1.
    int32 getSerialNumber();

    void setAvailable(bool value) { available = value; }
    uint32 getClassFlags() const { return classFlags; }
    const String& getSubCategories() const { return subCategories; }
    const String& getVersion() const { return version; }
    const String& getSdkVersion() const { return sdkVersion; }
    const String& getSubFolder() const { return subFolder; }
    void setSubFolder(const String& text) { subFolder = text; }
    int32 getArchitectures() const { return architectures; }

protected:
    // Class id, cardinality, category, name, flags, sub-categories and versions.
    void takeRecord(const ClassInfoUnicode& record);

    uint32 classFlags = 0;
    String subCategories;
    String version;
    String sdkVersion;
    String subFolder;
    CreateFunction createFunction = nullptr;
    int32 cardinality = 1;
    String name;
    String category;
    FUID classID;
    int32 architectures = kComponentX64;
    int32 serialNumber = -1;
    bool available = true;

private:
    mutable String name8;
};

// A class compiled into the program: the instance function makes the bare object,
// which createInstance hands out inside a wrapper that calls the release hook when it
// ends.
class FCompiledInComponentDescription : public FComponentDescription
{
public:
    QM_DECLARE_CM_CLASS(FCompiledInComponentDescription, FComponentDescription)

    // Makes the bare object with one reference, or null.
    using InstanceFunction = FUnknown* (*)(void* userData, FUnknown* outer);
    // Told when a wrapped instance ends, before the object is released.
    using ReleaseHook = void (*)(FUnknown* object, void* userData);

    // The wrapper of a compiled-in instance.
    class DelegatingUnknown : public CmDelegatingUnknown
    {
    public:
        DelegatingUnknown(FUnknown* object, ReleaseHook releaseHook, void* userData)
            : CmDelegatingUnknown(object), releaseHook(releaseHook), userData(userData)
        {
        }
        ~DelegatingUnknown() override;

    private:
        ReleaseHook releaseHook;
        void* userData;
    };

    FCompiledInComponentDescription() = default;
    FCompiledInComponentDescription(int32 cardinality, const char8* name, const char8* category,
                                    const FUID& classId, InstanceFunction instanceFunction, void* userData);
    FCompiledInComponentDescription(const ClassInfoUnicode& record, InstanceFunction instanceFunction,
                                    ReleaseHook releaseHook, void* userData);
    FCompiledInComponentDescription(const FCompiledInComponentDescription& other) = default;

    FCompiledInComponentDescription* clone() const override
    {
        return new FCompiledInComponentDescription(*this);
    }

    FUnknown* createInstance(FUnknown* outer) override;
    // Not wrapped: the bare object; wrapped: createInstance without an outer object.
    FUnknown* createObject(bool wrapped) override;

private:
    InstanceFunction instanceFunction = nullptr;
    ReleaseHook releaseHook = nullptr;
    void* userData = nullptr;
};

} // namespace Quelmarsh
