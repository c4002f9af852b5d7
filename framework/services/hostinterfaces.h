#pragma once

#include "base/funknown.h"

namespace Quelmarsh
{

class IPath;

// The service objects that the host makes for modules through IHostClasses.

// A list of interface pointers that holds one reference per element.
class IList : public FUnknown
{
public:
    static constexpr FUID iid{0x8E8562D8, 0x67F54576, 0x817561CF, 0xC2B134E3};

    virtual int32 getCount() = 0;
    // No reference added; null outside 0 to count-1.
    virtual FUnknown* at(int32 index) = 0;
    // Appends with a reference of the list's own; null adds nothing.
    virtual void add(FUnknown* element) = 0;
    // Removes the first occurrence of that pointer and gives up the list's reference.
    virtual void remove(FUnknown* element) = 0;

protected:
    ~IList() = default;
};

// Equality and order of objects.
class IComparer : public FUnknown
{
public:
    static constexpr FUID iid{0x0407EB04, 0x37134E28, 0x9A8234AB, 0x4877B109};

    // 0 when a and b are the same object, 1 when not.
    virtual int32 isEqual(FUnknown* a, FUnknown* b) = 0;
    // Stores the order of a against b in result and answers 0; 2 without a result or
    // for objects that cannot be ordered.
    virtual int32 compare(FUnknown* a, FUnknown* b, int32* result) = 0;

protected:
    ~IComparer() = default;
};

// Memory blocks that the host and a module may pass to each other.
class IMemoryAllocator : public FUnknown
{
public:
    static constexpr FUID iid{0x306627A6, 0x94D04879, 0x828E0215, 0x647EA9A3};

    virtual void* allocate(uint32 size) = 0;
    // Keeps the contents up to the smaller size.
    virtual void* reallocate(void* block, uint32 size) = 0;
    // Null is ignored.
    virtual void free(void* block) = 0;

protected:
    ~IMemoryAllocator() = default;
};

// A code module loaded for a module by the host.
class IDynamicLibrary : public FUnknown
{
public:
    static constexpr FUID iid{0x77A13DE6, 0x5D2A4653, 0x9C0E58C1, 0xE1102A6A};

    // 0 loaded, 1 not loadable, 4 a library is loaded already.
    virtual tresult load(IPath* path) = 0;
    // The loader's handle, null when nothing is loaded.
    virtual void* getHandle() = 0;
    // Null when nothing is loaded or the symbol is absent.
    virtual void* getProcAddress(const char8* name) = 0;

protected:
    ~IDynamicLibrary() = default;
};

} // namespace Quelmarsh
