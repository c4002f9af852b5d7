#pragma once

namespace Quelmarsh::Core
{

// One process-wide T, made on the first request under the run time's once-only guard.
// The initialiser handed in by that first request runs once, right after construction
// and before any caller sees the object; later requests' initialisers are ignored. The
// object is destroyed at exit, after everything made later than it.
//
// T is constructed from inside this class: a T with a private constructor befriends
// Core::Singleton<T>.
template <class T>
class Singleton
{
public:
    using Initializer = void (*)(T&);

    static T& instance(Initializer initializer = nullptr)
    {
        static Holder holder(initializer);
        return holder.object;
    }

private:
    struct Holder
    {
        explicit Holder(Initializer initializer)
        {
            if (initializer) initializer(object);
        }
        T object;
    };
};

} // namespace Quelmarsh::Core
