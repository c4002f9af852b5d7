#pragma once

#include "core/ireference.h"

namespace Quelmarsh::Xml
{

// Root of the XML writer and parser: reference counted, the count starting at 1.
class IModule : public Core::IReference
{
};

} // namespace Quelmarsh::Xml
