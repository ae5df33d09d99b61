// Natal-K's options that may stand anywhere on its command line, taken out
// before the mode is read from argument 1, so a host may put them before or
// after its own arguments.
#pragma once

#include <string>
#include <vector>

#include "platform/cp437.h"

namespace natal {

// Takes every "--charset NAME" out of `args` (the others keep their order)
// and sets `charset` to the last NAME; left as it is without the option.
// Returns the one-line error for a missing or unknown NAME, else empty.
std::string TakeCharsetOption(std::vector<std::string>& args, CallerCharset& charset);

}  // namespace natal
