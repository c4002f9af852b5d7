#pragma once

namespace Quelmarsh::Zentrome
{

// Registers the data-object types of the remote media interface with the type registry
// under their full names ("Zentrome::ScanArgs") and, where they have one, their wire
// tags: the seven flags types, the text object, the six records with their fields in
// index order and the four list types. Once per process; concurrent first calls wait for
// the one that registers.
void registerDataObjectTypes();

// Registers the types, then attaches the binary coders of the flags and list types, so
// that typed values write them in coder form under their full names. Once per process.
void registerDataObjectCoders();

} // namespace Quelmarsh::Zentrome
