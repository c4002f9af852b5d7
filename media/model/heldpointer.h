#pragma once

namespace Quelmarsh::QmMedia
{

// Replaces a held interface pointer: a reference to the new one is taken before the
// old one is released, so giving the held pointer again changes nothing.
template <class T>
void replaceHeld(T*& held, T* value)
{
    if (held == value) return;
    if (value) value->addRef();
    if (held) held->release();
    held = value;
}

} // namespace Quelmarsh::QmMedia
