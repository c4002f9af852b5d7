#pragma once

#include "base/fobject.h"
#include "base/fuid.h"
#include "cm/cmobject.h"
#include "framework/services/ipluginfactory.h"

#include <string>
#include <vector>

namespace Quelmarsh
{

class FComponentDescription;
class FComponentRegistry;

// Told as services start and fail. The instance is the created component.
class IServiceListener
{
public:
    virtual ~IServiceListener() = default;
    virtual void serviceStarting(FComponentDescription* description, FUnknown* instance) = 0;
    virtual void serviceStarted(FComponentDescription* description, FUnknown* instance) = 0;
    virtual void serviceFailed(FComponentDescription* description, int32 result, FUnknown* instance) = 0;
};

// Runs the classes of service categories as long-running services: each is created
// through the registry, initialised with its category's context through IPluginBase
// and kept until it is stopped, which terminates it. Used from the main thread.
class FServiceManager : public CmObject
{
public:
    QM_DECLARE_CLASS(FServiceManager, CmObject)

    // A running service: its IPluginBase face and the created instance, owned.
    class Service : public FObject
    {
    public:
        // Takes over both references.
        Service(IPluginBase* service, FUnknown* instance, const FUID& classID);
        // Terminates without asking and releases.
        ~Service() override;
        Service(const Service&) = delete;
        Service& operator=(const Service&) = delete;

        // Terminates; a refusal (non-zero) answers false and changes nothing.
        bool stop();
        IPluginBase* getService() const { return service; }
        const FUID& getClassID() const { return classID; }

    private:
        IPluginBase* service;
        FUnknown* instance;
        FUID classID;
    };

    // With addDefaultCategory, the category "Service" with the host context. The
    // registry (the process's by default) is where the classes are found.
    explicit FServiceManager(bool addDefaultCategory, FComponentRegistry* registry = nullptr);
    // Stops every service, last started first.
    ~FServiceManager() override;
    FServiceManager(const FServiceManager&) = delete;
    FServiceManager& operator=(const FServiceManager&) = delete;

    CmObject* clone() const override { return nullptr; }

    // A listed name (case-sensitive) takes a given context and keeps its own for null;
    // a new one gets the given context, or the host context for null.
    void addCategory(const char8* name, FUnknown* context);
    // Starts every available class of every category, in category order and within
    // a category in the registry's order; a class that fails is marked unavailable.
    // Answers the number started.
    int32 startAll();
    // Starts the class unless it runs already, in the first of its categories whose
    // start succeeds.
    bool startService(const FUID& classID);
    // Stops every service without asking, last started first.
    bool stopAll();
    // False when the class does not run or its terminate refuses (it then runs on).
    bool stopService(const FUID& classID);
    // No reference added; null when the class does not run.
    IPluginBase* getService(const FUID& classID) const;
    // Writes the availability of every category's classes to the settings.
    void saveAvailability();
    void addListener(IServiceListener* listener);
    void removeListener(IServiceListener* listener);

private:
    struct Category
    {
        std::string name;
        FUnknown* context; // not owned
    };

    // Creates, initialises and keeps one service.
    bool startService(FComponentDescription* description, FUnknown* context);
    std::vector<Service*>::iterator findService(const FUID& classID);
    template <class Call>
    void tellListeners(Call call);

    FComponentRegistry* registry;
    std::vector<Category> categories;
    std::vector<Service*> services; // in start order
    std::vector<IServiceListener*> listeners;
};

// Makes the process-wide service manager once (later calls change nothing) and
// answers it; released when the process ends.
FServiceManager* createServiceManager(bool addDefaultCategory);

} // namespace Quelmarsh
