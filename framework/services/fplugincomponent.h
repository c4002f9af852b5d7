#pragma once

#include "framework/services/fcomponentdescription.h"

#include <vector>

namespace Quelmarsh
{

class FModule;

// The registry's description of a class that a plug-in module offers. It refers to
// its module without owning it (the registry's module list does), answers vendor,
// web address and e-mail from the class record or the module's factory, and lists
// the bare instances handed out and not yet given back.
class FPluginComponent : public FComponentDescription
{
public:
    QM_DECLARE_CM_CLASS(FPluginComponent, FComponentDescription)

    FPluginComponent() = default;
    // From a class record: a cardinality other than 1 means many; a record without a
    // vendor takes the factory's, and only with a vendor come the factory's web
    // address and e-mail. Empty or null path texts leave the paths unset.
    FPluginComponent(FModule* module, const ClassInfoUnicode& record, const char16* pathOverride,
                     int32 architectures, const char16* snapshotPath, std::vector<FUID> compatibleClassIDs);
    FPluginComponent(const FPluginComponent& other);
    // Releases both paths; the listed instances are not released.
    ~FPluginComponent() override;

    FPluginComponent* clone() const override { return new FPluginComponent(*this); }

    String getVendor() const override;
    String getUrl() const override;
    String getEmail() const override;
    // The file name, with its extension, of getModulePath.
    String getModuleName() const override;
    // The override when set, else the module's path.
    const FNPath* getModulePath() const override;
    FNPath* getSnapshotPath() const override;
    // Bit 3 of the module's factory flags.
    bool isModuleNonDiscardable() const override;
    const std::vector<FUID>* getCompatibleClassIDs() const override { return &compatibleClassIDs; }

    // Loads the module when needed and makes an instance inside a wrapper that keeps
    // one module use until it ends, then lets the plug-in wrappers that apply to the
    // class stand in for it (see applyPluginWrappers): the first that answers wins;
    // when some applied and none answered, the instance ends and the answer is null.
    // A made instance marks the class available.
    FUnknown* createInstance(FUnknown* outer) override;
    // Wrapped: the instance inside a wrapper holding the module use, no plug-in
    // wrapper applied, availability left alone. Not wrapped: the bare instance, listed
    // and holding the use until the registry's releaseComponent gives it back.
    FUnknown* createObject(bool wrapped) override;

    FModule* getModule() const { return module; }
    // Bare instances: recorded when handed out, taken out when given back.
    void addInstance(FUnknown* instance) { instances.push_back(instance); }
    // Removes the entry of that pointer; false when it is not listed.
    bool takeInstance(FUnknown* instance);

private:
    // The factory's object for the class with one module use added, or null with
    // the use ended again. The use is added before the factory is asked for, so an
    // unload due meanwhile cannot take the module away.
    FUnknown* createBareInstance();

    FModule* module = nullptr;
    FNPath* pathOverride = nullptr;
    FNPath* snapshotPath = nullptr;
    String vendor;
    String url;
    String email;
    std::vector<FUnknown*> instances;
    std::vector<FUID> compatibleClassIDs;
};

} // namespace Quelmarsh
