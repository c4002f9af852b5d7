#pragma once

#include "base/ftypes.h"

#include <utility>

namespace Quelmarsh::Core
{

// Reference-counted base of the toolkit's small context objects. The count is
// plain, not atomic: a context and the handles that share it stay on one thread.
template <class Count>
class SimpleReference
{
public:
    SimpleReference() = default;
    SimpleReference(const SimpleReference&) = delete;
    SimpleReference& operator=(const SimpleReference&) = delete;
    virtual ~SimpleReference() = default;

    void addRef() { ++count; }
    void release()
    {
        if (--count == 0)
        {
            count = kDeleting;
            delete this;
        }
    }
    Count referenceCount() const { return count; }

    // The count of an object that is being deleted or whose content was moved away.
    static constexpr Count kDeleting = -1000;

    // Takes over the count of an object whose content moves into this one; the source is
    // marked as if it were being deleted.
    void takeCountOf(SimpleReference& source)
    {
        count = source.count;
        source.count = kDeleting;
    }

private:
    Count count = 1;
};

} // namespace Quelmarsh::Core

namespace Quelmarsh::Core
{

// A handle holding one reference to a SimpleReference-derived context; copies share it.
template <class Context>
class SharedContext
{
public:
    SharedContext() = default;
    // Takes over the creation reference of a new context.
    explicit SharedContext(Context* adopted) : context(adopted) {}
    SharedContext(const SharedContext& other) : context(other.context)
    {
        if (context) context->addRef();
    }
    SharedContext(SharedContext&& other) noexcept : context(other.context) { other.context = nullptr; }
    SharedContext& operator=(SharedContext other) noexcept
    {
        std::swap(context, other.context);
        return *this;
    }
    ~SharedContext()
    {
        if (context) context->release();
    }

    Context* get() const { return context; }
    Context* operator->() const { return context; }
    explicit operator bool() const { return context != nullptr; }

private:
    Context* context = nullptr;
};

} // namespace Quelmarsh::Core
