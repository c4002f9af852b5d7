#pragma once

#include "ipc/reflection/reflectedtype.h"
#include "ipc/reflection/reflector.h"

namespace Quelmarsh::ServiceRegistry
{

// The describer of a registry type Self: fills the reflected type through
// `Self::describe`; its prototype is one default-made Self (none for an interface).
template <class Self>
struct SelfDescriber final : RTK::DefaultReflectorImpl<Self>
{
    void describe() override { Self::describe(this->reflected()); }
};

// Gives a record class its registration and the answer to `reflectedTypeId`.
template <class Self, class Base>
class Reflected : public Base
{
public:
    RTK::TypeId reflectedTypeId() const override { return registerType(); }
    // Makes the type known on the first call; later calls change nothing. Answers its id.
    static RTK::TypeId registerType() { return RTK::registerReflectedClass<Self, SelfDescriber<Self>>(); }
};

} // namespace Quelmarsh::ServiceRegistry
