/*
 * Holds the permitted moves between screens as a constant table, which performSegue searches by
 * identifier and source together; no entry leads back to the welcome screen or away from the
 * removal screen.
 */
#pragma once

#include "core/stringview.h"

#include <array>

namespace Quelmarsh::Wendrake
{

enum class Screen
{
    kWelcome,
    kDependency,
    kProgress,
};

// The ways from one screen to the next.
struct Segue
{
    Core::StringView identifier;
    Screen source;
    Screen destination;
};

inline constexpr std::array<Segue, 3> kSegues{{
    {"dependency_segue", Screen::kWelcome, Screen::kDependency},
    {"progresview_segue", Screen::kWelcome, Screen::kProgress},
    {"dependency_to_progress", Screen::kDependency, Screen::kProgress},
}};

} // namespace Quelmarsh::Wendrake
