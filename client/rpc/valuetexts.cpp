/*
 * Converts reflected values to and from message text by looking up a text IO under the type's name
 * for every call. Only the int32 IO is looked up once, at construction, and kept.
 */
#include "client/rpc/valuetexts.h"

#include "core/iio.h"
#include "core/ioregistry.h"
#include "ipc/reflection/typerepository.h"

namespace Quelmarsh::RPC
{

ValueTexts::ValueTexts() : ValueTexts(Core::IORegistry::instance()) {}

// int32Text stays null when the registry has no such IO at this moment; both int32 methods then
// answer false.
ValueTexts::ValueTexts(Core::IORegistry& registry)
    : registry(registry), int32Text(Core::IORegistry::textIO(registry, "int32"))
{
}

Core::TextIO* ValueTexts::find(RTK::TypeId type) const
{
    return Core::IORegistry::textIO(registry, RTK::TypeRepository::typeName(type));
}

bool ValueTexts::write(const RTK::IAnyValue& value, Core::String& text) const
{
    Core::TextIO* io = find(value.typeId());
    return io && io->write(value.data(), text);
}

bool ValueTexts::read(RTK::IAnyValue& value, Core::StringView text) const
{
    Core::TextIO* io = find(value.typeId());
    Core::StringView input = text;
    return io && io->read(value.data(), input);
}

bool ValueTexts::writeInt32(int32 value, Core::String& text) const
{
    return int32Text && int32Text->write(&value, text);
}

// Empty text is refused here, before the IO sees it, so an empty field never counts as a number.
bool ValueTexts::readInt32(Core::StringView text, int32& value) const
{
    Core::StringView input = text;
    return int32Text && !text.empty() && int32Text->read(&value, input);
}

} // namespace Quelmarsh::RPC
