#pragma once
#include <string_view>

namespace sivra::osc_bridge {

enum class EnergyZone { None, Still, Low, Mid, High };

// The names as they appear in log lines.
constexpr std::string_view zone_name(EnergyZone zone) {
    switch (zone) {
    case EnergyZone::None: return "None";
    case EnergyZone::Still: return "Still";
    case EnergyZone::Low: return "Low";
    case EnergyZone::Mid: return "Mid";
    case EnergyZone::High: return "High";
    }
    return "None";
}

} // namespace sivra::osc_bridge
