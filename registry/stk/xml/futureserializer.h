#pragma once

#include "base/iptr.h"
#include "core/string.h"
#include "core/stringview.h"
#include "ipc/reflection/typerepository.h"
#include "registry/stk/nofuture.h"
#include "system/threading/future.h"

namespace Quelmarsh::STK::XML
{

// The text form of a counted pointer to a future of T, through ValuePolicy, the form
// of T. Writing takes the future's value, so it waits while the future is pending; an
// empty pointer is written as empty text. Reading converts the text into a fresh T and
// holds a new completed future of it in place of the one held before; it answers true.
template <class T, class ValuePolicy>
struct FutureSerializer
{
    using Value = IPtr<Threading::IFuture<T>>;

    static RTK::TypeId typeId() { return RTK::typeIdOf<Value>(); }

    static bool fromText(Core::StringView text, Value& future)
    {
        T fresh{};
        ValuePolicy::fromText(text, fresh);
        future = owned<Threading::IFuture<T>>(new Threading::Detail::NoFuture<T>(std::move(fresh)));
        return true;
    }

    static bool toText(const Value& future, Core::String& text)
    {
        if (!future)
        {
            text.clear();
            return true;
        }
        return ValuePolicy::toText(future->get(), text);
    }
};

} // namespace Quelmarsh::STK::XML
