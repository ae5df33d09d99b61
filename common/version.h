// The version both programs report (--version); the door's own texts name
// it as Wickwell v4.35.
#pragma once

#include <string_view>

#include "common/product.h"

namespace natal {

inline constexpr std::string_view kNatalVersion = product::kDoorVersion;

}  // namespace natal
