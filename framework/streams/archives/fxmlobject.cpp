/*
 * Converts live objects into records kept under an identifier, and turns those records back into
 * live objects. On the way out, fromObject stores an object's attributes and walks them with one
 * shared table, so meeting the same object again yields a reference instead of a second record. On
 * the way in, bindArchiveReferences joins references to the records of a table, and getObject on
 * either proxy then creates and restores the object on first use. Equality and hashing both rest
 * on the identifier, which is what lets a bare reference serve as the search key for a record.
 */
#include "framework/streams/archives/fxmlobject.h"

#include "base/classfactory.h"
#include "cm/cmhashtable.h"
#include "cm/cmlinkedlist.h"
#include "framework/streams/archives/fattributes.h"
#include "framework/streams/farchive.h"

#include <cstdint>

namespace Quelmarsh
{

MetaClass FXmlInstance::metaClassRecord("FXmlInstance", &createCmObject<FXmlInstance>, nullptr,
                                        &CmObject::metaClassRecord);
MetaClass FXmlReference::metaClassRecord("FXmlReference", &createCmObject<FXmlReference>, nullptr,
                                         &CmObject::metaClassRecord);

int32 hashArchiveObject(const CmObject* object, int32 bucketCount)
{
    if (bucketCount < 1) return 0;
    // A proxy and a live object share one formula: identifier 4096 and an object at address 4096
    // both give 256 % 50 = 6 in a table of 50 buckets.
    if (object && object->isTypeOf("FXmlObject", true)) return object->hash(uint32(bucketCount));
    return int32((reinterpret_cast<uintptr_t>(object) / 16) % uint32(bucketCount));
}

bool FXmlObject::isEqual(const CmObject* other) const
{
    return other && other->isTypeOf("FXmlObject", true) &&
           static_cast<const FXmlObject*>(other)->identifier == identifier;
}

int32 FXmlObject::compare(const CmObject* other) const
{
    if (!other || !other->isTypeOf("FXmlObject", true)) return CmObject::compare(other);
    auto mine = static_cast<uint32>(identifier);
    auto theirs = static_cast<uint32>(static_cast<const FXmlObject*>(other)->identifier);
    // The unsigned subtraction wraps instead of overflowing, and the cast brings the sign back: 16
    // against 48 gives -32.
    return static_cast<int32>(mine - theirs);
}

int32 FXmlObject::hash(uint32 bucketCount) const
{
    return bucketCount ? int32((identifier / 16) % bucketCount) : 0;
}

FXmlInstance::FXmlInstance(uint64 identifier, const char8* className, FAttributes* attributes)
    : FXmlObject(identifier), className(className ? className : ""), attributes(attributes)
{
}

FXmlInstance::FXmlInstance(const FXmlInstance& other)
    : FXmlObject(other.identifier), className(other.className), attributes(other.attributes)
{
    // The copy shares both the made object and the attribute list, so it adds a reference to each
    // to match the two releases in the destructor. inProgress is not copied and starts out false.
    target = other.target;
    if (target) target->addRef();
    if (attributes) attributes->addRef();
}

FXmlInstance::~FXmlInstance()
{
    if (attributes) attributes->release();
    if (target) target->release();
}

void FXmlInstance::setAttributes(FAttributes* list)
{
    if (attributes) attributes->release();
    attributes = list;
}

bool FXmlInstance::isClass(const char8* name)
{
    return name && className == name;
}

CmObject* FXmlInstance::getObject()
{
    // Covers three cases: the object exists already, it is being restored further up the call
    // stack, or an earlier attempt failed and dropped the attributes, which gives null without a
    // second report.
    if (target || !attributes || className.empty()) return target;
    FUnknown* made =
        ClassFactory::instance() ? ClassFactory::instance()->createObject(className.c_str()) : nullptr;
    if (CmObject* object = FAttributes::cmObjectBehind(made))
    {
        // The target is set first: an object that meets itself while restoring gets itself.
        target = object;
        if (!object->restoreAttributes(attributes))
        {
            // Clearing target before the release keeps the destructor from releasing the refused
            // object again.
            target = nullptr;
            object->release();
        }
    }
    else
    {
        if (made) made->release();
        FAttributes::reportLoadError(FArchive::kUnknownClass, className.c_str());
    }
    setAttributes(nullptr);
    return target;
}

FXmlObject* FXmlInstance::fromObject(CmObject* object, CmHashTable& table)
{
    if (!object) return nullptr;
    auto identifier = static_cast<uint64>(reinterpret_cast<uintptr_t>(object));
    // The probe lives on the stack and carries nothing but the identifier, which is all isEqual
    // and hash look at in a proxy.
    FXmlReference probe(identifier);
    CmObject* found = table.findEqual(&probe);
    if (found && found->isTypeOf("FXmlInstance", true))
    {
        auto* instance = static_cast<FXmlInstance*>(found);
        // If A holds B and B holds A, the inner A is met while A is still in progress, and its
        // reference stays uncounted; counting it would keep A alive through its own attributes. An
        // A met again after its walk is finished is counted.
        return new FXmlReference(identifier, instance, !instance->inProgress);
    }

    const MetaClass* metaClass = object->getMetaClass();
    auto* instance = new FXmlInstance(identifier, metaClass && metaClass->getName() ? metaClass->getName()
                                                                                    : object->isA());
    instance->inProgress = true;
    table.add(instance);
    auto* stored = new FAttributes;
    bool complete = object->storeAttributes(stored) && stored->makeSelfContained(table);
    instance->inProgress = false;
    if (!complete)
    {
        stored->release();
        // Without the removal, a later meeting with the same object would find this record without
        // attributes and refer to it.
        table.remove(instance);
        instance->release();
        return nullptr;
    }
    instance->setAttributes(stored);
    return instance;
}

FXmlReference::FXmlReference(uint64 identifier, FXmlInstance* instance, bool counted)
    : FXmlObject(identifier), counted(counted)
{
    bind(instance);
}

// Delegating with a null instance sets counted first; bind then reads it to decide whether the
// copy takes a reference of its own.
FXmlReference::FXmlReference(const FXmlReference& other)
    : FXmlReference(other.identifier, nullptr, other.counted)
{
    bind(other.getTarget());
}

FXmlReference::~FXmlReference()
{
    if (target && counted) target->release();
}

void FXmlReference::bind(FXmlInstance* instance)
{
    if (target || !instance) return;
    target = instance;
    if (counted) target->addRef();
}

void FXmlReference::unbind()
{
    // Resetting target afterwards keeps the destructor from releasing the instance twice and
    // allows a new bind.
    if (target && counted) target->release();
    target = nullptr;
}

CmObject* FXmlReference::getObject()
{
    return target ? getTarget()->getObject() : nullptr;
}

FAttributes* FXmlReference::getAttributes()
{
    return target ? getTarget()->getAttributes() : nullptr;
}

bool FXmlReference::isClass(const char8* className)
{
    return target && getTarget()->isClass(className);
}

void bindArchiveReferences(CmHashTable& instances, CmLinkedList& pending)
{
    for (const CmLinkedList::Node* node = pending.getHead(); node; node = node->next)
    {
        auto* reference = static_cast<FXmlReference*>(node->element);
        // The reference itself is the search key. One whose identifier has no record stays
        // unbound, and its getObject answers null.
        CmObject* found = instances.findEqual(reference);
        if (found && found->isTypeOf("FXmlInstance", true))
            reference->bind(static_cast<FXmlInstance*>(found));
    }
    // Only after every counted reference took its share is it known what the table alone holds.
    for (const CmLinkedList::Node* node = pending.getHead(); node; node = node->next)
    {
        auto* reference = static_cast<FXmlReference*>(node->element);
        FXmlInstance* instance = reference->getTarget();
        // A count of 1 is the table's own share. With one counted reference bound elsewhere the
        // count is 2, and the uncounted reference keeps its target.
        if (instance && !reference->isCounted() && instance->getRefCount() <= 1) reference->unbind();
    }
}

} // namespace Quelmarsh
