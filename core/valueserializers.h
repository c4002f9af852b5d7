#pragma once

#include "core/binarycoder.h"
#include "core/iio.h"

namespace Quelmarsh::Core
{

class IORegistry;

// A stateless serializer of T; the policy gives the input, the output and the form.
template <class T, class Policy>
class RSerializer final : public IIO<typename Policy::Input, typename Policy::Output>
{
public:
    bool read(void* value, typename Policy::Input& input) override
    {
        return Policy::read(*static_cast<T*>(value), input);
    }
    bool write(const void* value, typename Policy::Output& output) override
    {
        return Policy::write(*static_cast<const T*>(value), output);
    }
};

// Forms of bool, the integers, float, double and Core::String.
namespace Serializer
{
struct Data
{
    using Input = BinaryCoder;
    using Output = BinaryCoder;
    template <class T>
    static bool read(T& value, BinaryCoder& coder);
    template <class T>
    static bool write(const T& value, BinaryCoder& coder);
};
struct Text
{
    using Input = StringView;
    using Output = String;
    template <class T>
    static bool read(T& value, StringView& text);
    template <class T>
    static bool write(const T& value, String& text);
};
} // namespace Serializer

// Forms of FUID, Core::Path, Core::URI, Core::AnyProp, Core::AnyProps and
// Structures::BinaryData.
namespace DefaultSerializers
{
struct Data
{
    using Input = BinaryCoder;
    using Output = BinaryCoder;
    template <class T>
    static bool read(T& value, BinaryCoder& coder);
    template <class T>
    static bool write(const T& value, BinaryCoder& coder);
};
struct Text
{
    using Input = StringView;
    using Output = String;
    template <class T>
    static bool read(T& value, StringView& text);
    template <class T>
    static bool write(const T& value, String& text);
};
} // namespace DefaultSerializers

// Installs the serializers of every built-in value and list type in the IO registry
// and attaches each to its type. Run once, when the registry is built.
void registerDefaultSerializers(IORegistry& registry);

} // namespace Quelmarsh::Core
