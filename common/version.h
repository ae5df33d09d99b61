// The version both programs report (--version); the door's own texts name
// it as Wickwell v4.35.
#pragma once

#include <string_view>

namespace natal {

inline constexpr std::string_view kNatalVersion = "4.35";

}  // namespace natal
