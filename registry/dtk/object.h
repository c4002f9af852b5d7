#pragma once

#include "base/ftypes.h"
#include "core/ireference.h"
#include "core/referenceimpl.h"
#include "ipc/reflection/entities.h"
#include "ipc/reflection/reflector.h"
#include "registry/dtk/identitybase.h"

namespace Quelmarsh::DTK
{

// The base of every object of a document tree whose root type is Root: an atomic
// reference count (starting at 1), a 64-bit id given by the document that holds the
// object (0 until then), the tie to the object's reflected entity, and the non-owning
// pointer to its holder. Reflected as "dtk::object" with the identity base as its base.
//
// Nothing looks objects up by id: ids given after a reload may repeat ids already in a
// file, and a document's map then keeps the object entered last under that id.
template <class Root>
class Object : public Core::ReferenceImpl<Core::IReference>,
               public RTK::IdentityBase<uint64>,
               public RTK::ReflectBase,
               public RTK::ParentPointerBase<Root>
{
public:
    RTK::TypeId reflectedTypeId() const override { return registerType(); }

    static RTK::TypeId registerType() { return RTK::registerReflectedClass<Object, Reflector>(); }

protected:
    Object() = default;

private:
    struct Reflector final : RTK::DefaultReflectorImpl<Object>
    {
        void describe() override
        {
            this->reflected().setName("dtk::object");
            RTK::IdentityBase<uint64>::registerType();
            RTK::declareBase<Object, RTK::IdentityBase<uint64>>(this->reflected());
        }
    };
};

} // namespace Quelmarsh::DTK
