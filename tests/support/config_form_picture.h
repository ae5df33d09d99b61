// The `Natal-K /C` form's rows 1 to 13 (columns 1 to 78) as it opens, the
// same in the console model and on a real terminal.
#pragma once

namespace natal::testing {

inline constexpr const char* kConfigFormPicture =
    R"(  ╒══════════════════════════════════════════════════════════════════════════╕
  │                          Wickwell VERSION 4.35                           │
  │                                                                          │
  │                                                                          │
  │       1 - Path of QuickBBS        :                                      │
  │                                                                          │
  │       2 - Flag to Change          :                                      │
  │                                                                          │
  │       3 - Your BBs Name           :                                      │
  │                                                                          │
  │                                                                          │
  │        <S>ave  --  <Q>uit  --  <1>Path  --  <2>Flag  --  <3>Name         │
  ╘══════════════════════════════════════════════════════════════════════════╛
)";

}  // namespace natal::testing
