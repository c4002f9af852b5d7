#pragma once

#include "cm/cmobject.h"

#include <string>

namespace Quelmarsh
{

class CmHashTable;
class CmLinkedList;
class FAttributes;
class FXmlInstance;

// The bucket of an object in the object tables of the attribute archives: a proxy
// by its identifier, any other object by its address (each divided by 16).
int32 hashArchiveObject(const CmObject* object, int32 bucketCount);

// A stand-in for an object in an archived attribute list, named by the identifier it
// was written under. Two proxies are equal when their identifiers are.
class FXmlObject : public CmObject
{
public:
    QM_DECLARE_CLASS(FXmlObject, CmObject)

    bool isEqual(const CmObject* other) const override;
    // The low 32 bits of the identifiers, subtracted.
    int32 compare(const CmObject* other) const override;
    int32 hash(uint32 bucketCount) const override;

    // The object the proxy leads to, no reference added; null when there is none.
    virtual CmObject* getObject() = 0;
    // The stored attributes, no reference added; null when there are none.
    virtual FAttributes* getAttributes() = 0;
    virtual bool isClass(const char8* className) = 0;

    uint64 getIdentifier() const { return identifier; }

protected:
    explicit FXmlObject(uint64 identifier) : identifier(identifier) {}

    uint64 identifier;
    // Each subclass says whether it counts it.
    CmObject* target = nullptr;
};

// The record of an object: its class name and stored attributes, turned into the
// live object (created by class name and restored) on the first getObject. Either
// way the attributes are dropped after that first attempt; a class that cannot be
// created is reported to the load-error handler (-98 with the class name) once.
class FXmlInstance : public FXmlObject
{
public:
    QM_DECLARE_CM_CLASS(FXmlInstance, FXmlObject)

    // Takes over the attributes (may be null for now); copies the class name.
    FXmlInstance(uint64 identifier = 0, const char8* className = nullptr, FAttributes* attributes = nullptr);
    FXmlInstance(const FXmlInstance& other);
    ~FXmlInstance() override;

    FXmlInstance* clone() const override { return new FXmlInstance(*this); }
    CmObject* getObject() override;
    FAttributes* getAttributes() override { return attributes; }
    bool isClass(const char8* className) override;

    const char8* getClassName() const { return className.c_str(); }
    // Takes over the attributes, dropping any it held.
    void setAttributes(FAttributes* list);
    // True while fromObject is still walking the object's attributes.
    bool isInProgress() const { return inProgress; }

    // A proxy for the object: a reference to the instance made for it before (one
    // found in the table), else a new instance holding what the object stores of
    // itself, made self-contained with the same table. The instance enters the table
    // before its attributes are walked, so a way back to the object becomes an
    // uncounted reference and a cycle ends there. Null when the object, or one met
    // inside it, refuses to store itself. The caller gets the one reference.
    static FXmlObject* fromObject(CmObject* object, CmHashTable& table);

private:
    std::string className;
    FAttributes* attributes;
    bool inProgress = false;
};

// A reference to an instance by identifier; bound to its instance by the reader. The
// three proxy operations go to the instance.
//
// A reference that leads back into the instance holding it holds its instance
// uncounted, so that an object graph with cycles is freed with its list; every other
// reference holds its instance with a reference.
class FXmlReference : public FXmlObject
{
public:
    QM_DECLARE_CM_CLASS(FXmlReference, FXmlObject)

    explicit FXmlReference(uint64 identifier = 0, FXmlInstance* instance = nullptr, bool counted = true);
    FXmlReference(const FXmlReference& other);
    ~FXmlReference() override;

    FXmlReference* clone() const override { return new FXmlReference(*this); }
    CmObject* getObject() override;
    FAttributes* getAttributes() override;
    bool isClass(const char8* className) override;

    FXmlInstance* getTarget() const { return static_cast<FXmlInstance*>(target); }
    // Binds the reference (once); counted as given at construction.
    void bind(FXmlInstance* instance);
    // Leaves the reference without target again.
    void unbind();
    bool isCounted() const { return counted; }

private:
    bool counted;
};

// Binds each pending reference (FXmlReference) to the instance of its identifier in
// the table of a read. A reference that holds its instance uncounted is left without
// target when nothing but the table holds that instance, as it would lead to a freed
// record once the read ends.
void bindArchiveReferences(CmHashTable& instances, CmLinkedList& pending);

} // namespace Quelmarsh
