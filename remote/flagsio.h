#pragma once

#include "core/binarycoder.h"
#include "core/valueserializers.h"
#include "remote/flags.h"

namespace Quelmarsh::Zentrome::IO
{

// The binary form of the flags types: their 64-bit word as 8 bytes, reversed when the
// coder swaps. A ScanStatesFlags writes and reads only its second word, so a read keeps
// the reader's own first word. A read that gets fewer than 8 bytes fails; the word may
// then hold part of them.
struct Binary
{
    using Input = Core::BinaryCoder;
    using Output = Core::BinaryCoder;

    template <class Flags>
    static bool read(Flags& flags, Core::BinaryCoder& coder)
    {
        return coder.readNumber(flags.word);
    }
    template <class Flags>
    static bool write(const Flags& flags, Core::BinaryCoder& coder)
    {
        return coder.writeNumber(flags.word);
    }
};

template <class Flags>
using FlagsCoder = Core::RSerializer<Flags, Binary>;

} // namespace Quelmarsh::Zentrome::IO
