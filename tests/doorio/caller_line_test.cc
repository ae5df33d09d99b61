#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doorio/door_io.h"
#include "doorio/exit_codes.h"
#include "doorio/output.h"
#include "platform/cp437.h"
#include "tests/doorio/kit_fixture.h"
#include "tests/support/console_reading.h"

namespace natal::testing {
namespace {

// A caller on a socket, pty or pipe whose line takes the first k bytes of
// a flush and then fails, for every k: the sysop's copy ends with the last
// character whose whole caller form went, a colour sequence goes whole or
// not at all, and the run ends as lost carrier unless all of it went.
class CutWireTest : public KitTest, public ::testing::WithParamInterface<CallerCharset> {
 protected:
  // A unit of the texts below: its local copy and its bytes on the wire.
  struct Unit {
    std::string local;
    std::string wire;
  };

  void Add(std::string_view sequence, std::string_view cp437) {
    if (!sequence.empty()) units_.push_back({std::string(sequence), std::string(sequence)});
    for (char c : cp437) {
      units_.push_back({std::string(1, c), std::string(CallerForm(GetParam(), c))});
    }
  }

  // What the local copy is when the line took `reached` bytes.
  std::vector<std::string> ExpectedRows(std::size_t reached) const {
    std::unique_ptr<Console> expected = Console::Open(ConsoleKind::kNone, false);
    std::size_t at = 0;
    for (const Unit& unit : units_) {
      at += unit.wire.size();
      if (at > reached) break;
      expected->Write(unit.local);
    }
    return {RowText(expected->model(), 1), RowText(expected->model(), 2)};
  }

  std::vector<Unit> units_;
};

TEST_P(CutWireTest, LocalCopyShowsTheCharactersWhoseWholeFormWent) {
  const TextColour green{0, 10, 0};
  const TextColour yellow{0, 14, 0};
  Add(ColourSequence(0, 10, 0), "a\xAE");
  Add(ColourSequence(0, 14, 0),
      "\xF9"
      "b\xAF\r\n");
  std::string wire;
  for (const Unit& unit : units_) wire += unit.wire;

  for (std::size_t k = 0; k <= wire.size(); ++k) {
    SCOPED_TRACE(k);
    console->ClrScr();
    io.link.current_colour = OnBlack(colour::kWhite);
    MakeRemote(/*graphics=*/true);
    port->texts_whole = true;
    io.line.set_charset(GetParam());
    port->drop_carrier_after = static_cast<long>(k);
    SendText(io, green, "a\xAE");
    SendLine(io, yellow,
             "\xF9"
             "b\xAF");
    EXPECT_EQ(ExitCodeOf([&] { Delay(io, 0); }), k < wire.size() ? exit_code::kCarrierLost : -1);
    EXPECT_EQ(port->sent, wire.substr(0, k));
    const std::vector<std::string> rows = ExpectedRows(k);
    EXPECT_EQ(RowText(console->model(), 1), rows[0]);
    EXPECT_EQ(RowText(console->model(), 2), rows[1]);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryCharset, CutWireTest,
                         ::testing::Values(CallerCharset::kCp437, CallerCharset::kUtf8,
                                           CallerCharset::kAscii),
                         [](const ::testing::TestParamInfo<CallerCharset>& param_info) {
                           return std::string(CallerCharsetName(param_info.param));
                         });

}  // namespace
}  // namespace natal::testing
