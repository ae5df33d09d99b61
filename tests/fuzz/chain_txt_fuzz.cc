// The CHAIN.TXT parser on any bytes: the host writes the file, so its contents
// are not ours to trust. It refuses them with a reason or gives a caller
// within the limits every kind keeps; which kind the bytes are, by any
// name, is always an answer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "doorio/chain_txt_parser.h"
#include "tests/fuzz/drop_caller_invariants.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace natal;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string problem;
  fuzz::CheckDropFileCaller(ParseChainTxt(bytes, problem), problem);
  (void)DetectDropFileKind("drop", bytes);
  return 0;
}
