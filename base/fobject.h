#pragma once

#include "base/funknown.h"

namespace Quelmarsh
{

class IUpdateHandler;

// Reference-counted base of the framework's objects. It tells its class by
// class-name text and lets other objects follow its changes through the
// process-wide change-notification hub; it keeps no dependents itself.
class FObject : public IDependent
{
public:
    // Made afresh at every process start: it only tells, inside one process, whether
    // a framework object stands behind an interface pointer. Never stored or sent.
    static const FUID& iid();

    FObject() = default;
    FObject(const FObject&) {}
    FObject& operator=(const FObject&) { return *this; }

    tresult queryInterface(const FUID& interfaceId, void** object) override;
    uint32 addRef() override;
    uint32 release() override;
    void update(FUnknown* changedUnknown, int32 message) override;

    virtual ~FObject() = default;

    virtual const char8* isA() const { return "FObject"; }
    virtual bool isA(const char8* name) const { return isTypeOf(name, false); }
    virtual bool isTypeOf(const char8* name, bool askBaseClass = true) const;

    virtual void addDependent(IDependent* dependent);
    virtual void removeDependent(IDependent* dependent);
    virtual void changed(int32 message = kChanged);
    virtual void deferUpdate(int32 message = kChanged);
    virtual void updateDone(int32 message);
    virtual bool isEqualInstance(FUnknown* other) { return static_cast<FUnknown*>(this) == other; }

    static const char8* getFClassID() { return "FObject"; }

    // The hub installs itself here; objects read it on every call and hold no reference.
    static IUpdateHandler* getUpdateHandler();
    static void setUpdateHandler(IUpdateHandler* handler);

    int32 getRefCount() const;

protected:
    static bool classNamesEqual(const char8* a, const char8* b);

    int32 refCount = 1;
};

// Class identity of an FObject subclass: isA answers its own name, isTypeOf with the
// base flag also the names of its bases up to "FObject".
#define QM_DECLARE_CLASS(ClassName, BaseClass)                                                               \
    static const char8* getFClassID()                                                                        \
    {                                                                                                        \
        return #ClassName;                                                                                   \
    }                                                                                                        \
    const char8* isA() const override                                                                        \
    {                                                                                                        \
        return #ClassName;                                                                                   \
    }                                                                                                        \
    bool isA(const char8* name) const override                                                               \
    {                                                                                                        \
        return isTypeOf(name, false);                                                                        \
    }                                                                                                        \
    bool isTypeOf(const char8* name, bool askBaseClass = true) const override                                \
    {                                                                                                        \
        if (!name) return false;                                                                             \
        if (::Quelmarsh::FObject::classNamesEqual(name, #ClassName)) return true;                            \
        return askBaseClass && BaseClass::isTypeOf(name, true);                                              \
    }

// Answers the framework object of class T behind an interface pointer, or null.
// The reference that the query adds is released at once: the caller's own keeps it alive.
template <class T>
T* castToObject(FUnknown* unknown)
{
    void* object = nullptr;
    if (!unknown || unknown->queryInterface(FObject::iid(), &object) != kResultOk || !object) return nullptr;
    auto* framework = static_cast<FObject*>(static_cast<IDependent*>(object));
    framework->release();
    return framework->isTypeOf(T::getFClassID(), true) ? static_cast<T*>(framework) : nullptr;
}

} // namespace Quelmarsh
