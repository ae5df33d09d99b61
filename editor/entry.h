// Natal-E's process entry.
#pragma once

namespace natal {

int NatalEMain(int argc, char** argv);

}  // namespace natal
