// The product's name and the versions its programs show and log.
#pragma once

#include <string_view>

namespace natal::product {

inline constexpr std::string_view kName = "Wickwell";
inline constexpr std::string_view kDoorVersion = "4.35";   // Natal-K
inline constexpr std::string_view kEditorVersion = "4.0";  // Natal-E

}  // namespace natal::product
