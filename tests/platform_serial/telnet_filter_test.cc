// The telnet port: what a caller's telnet client sends, with its commands
// in any place and split anywhere, gives exactly the bytes the caller typed.
#include "platform/telnet_filter.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/serial_port.h"
#include "tests/support/fakes.h"

namespace natal::testing {
namespace {

using namespace std::string_literals;

// A window-size report of 80 x 49 ("N" is byte 78, "1" 49): the bytes that
// once turned into keys.
const std::string kWindowSize = "\xFF\xFA\x1F\x00\x4E\x00\x31\xFF\xF0"s;

struct FilterCase {
  const char* what;
  std::string wire;
  std::string data;
};

class TelnetFilterCases : public ::testing::TestWithParam<FilterCase> {};

TEST_P(TelnetFilterCases, GiveTheDataBytesWhateverTheSplit) {
  const FilterCase& c = GetParam();
  // Whole, and cut into two reads at every place.
  const std::string_view wire = c.wire;
  EXPECT_EQ(TelnetReceived({wire}), c.data);
  for (std::size_t cut = 0; cut <= wire.size(); ++cut) {
    EXPECT_EQ(TelnetReceived({wire.substr(0, cut), wire.substr(cut)}), c.data) << "cut at " << cut;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Telnet, TelnetFilterCases,
    ::testing::Values(FilterCase{"plain", "091266", "091266"},
                      FilterCase{"window_size_between_digits", "09" + kWindowSize + "12", "0912"},
                      FilterCase{"window_size_holding_n", kWindowSize + "y", "y"},
                      FilterCase{"option_requests",
                                 "\xFF\xFB\x31"
                                 "a\xFF\xFD\x01"
                                 "b\xFF\xFC\x03\xFF\xFE\x18"
                                 "c"s,
                                 "abc"},
                      FilterCase{"iac_iac_is_one_ff",
                                 "a\xFF\xFF"
                                 "b"s,
                                 "a\xFF"
                                 "b"s},
                      FilterCase{"two_commands",
                                 "\xFF\xF1\xFF\xF9"
                                 "x"s,
                                 "x"},
                      FilterCase{"stray_se",
                                 "\xFF\xF0"
                                 "x"s,
                                 "x"},
                      FilterCase{"iac_iac_inside_a_subnegotiation",
                                 "\xFF\xFA\x1F\x00\xFF\xFF\x00\x18\xFF\xF0"
                                 "k"s,
                                 "k"},
                      FilterCase{"long_subnegotiation",
                                 "\xFF\xFA\x18\x00"s + std::string(5000, 'v') +
                                     "\xFF\xF0"
                                     "k"s,
                                 "k"},
                      FilterCase{"subnegotiation_without_se_ends_at_the_next_command",
                                 "\xFF\xFA\x1F\x00\x50\xFF\xFB\x01"
                                 "z"s,
                                 "z"},
                      FilterCase{"cr_nul", "a\r\0b"s, "a\rb"},
                      FilterCase{"cr_lf", "a\r\nb", "a\rb"},
                      FilterCase{"cr_cr_lf", "\r\r\n", "\r\r"},
                      FilterCase{"lone_lf_and_nul_stay", "\n\0"s, "\n\0"s},
                      FilterCase{"cr_then_command_then_lf", "\r\xFF\xF1\n"s, "\r"},
                      FilterCase{"ff_after_cr_is_data", "\r\xFF\xFF\n"s, "\r\xFF\n"s}),
    [](const ::testing::TestParamInfo<FilterCase>& param_info) { return param_info.param.what; });

// The door ends its lines with CR LF itself: nothing is added to a CR.
TEST(TelnetSent, CrLfAndNulGoOutAsTheyAre) { EXPECT_EQ(TelnetSent("\r\n\r\0\r"s), "\r\n\r\0\r"s); }

class TelnetPortTest : public ::testing::Test {
 protected:
  FakeClock clock;
  FakeSerialPort* raw = nullptr;
  std::unique_ptr<SerialPort> port = [this] {
    auto fake = std::make_unique<FakeSerialPort>(clock);
    raw = fake.get();
    return MakeTelnetPort(std::move(fake));
  }();

  std::string ReadAll() {
    std::string got;
    while (port->DataReady()) got += static_cast<char>(port->Receive());
    return got;
  }
};

TEST_F(TelnetPortTest, KeysArriveWithoutTheCommandsAroundThem) {
  raw->Type("0" + kWindowSize.substr(0, 4));
  EXPECT_EQ(ReadAll(), "0");
  // The rest of the report comes in a later read.
  raw->Type(kWindowSize.substr(4) + "9", 1000);
  EXPECT_FALSE(port->DataReady());
  clock.Advance(1000);
  EXPECT_EQ(ReadAll(), "9");
}

TEST_F(TelnetPortTest, OnlyCommandsWaitingIsNoKey) {
  raw->Type("\xFF\xFB\x31"s + kWindowSize);
  EXPECT_FALSE(port->DataReady());
  EXPECT_TRUE(raw->input().Empty());  // all read, nothing left behind
}

TEST_F(TelnetPortTest, SendsFfTwiceAndAnswersNothing) {
  raw->Type("\xFF\xFD\x01\xFF\xFB\x03"s);
  EXPECT_EQ(ReadAll(), "");
  // Byte by byte and as one text alike.
  for (const char c :
       "a\xFF"
       "b"s)
    EXPECT_EQ(port->TrySend(std::string_view(&c, 1)), 1u);
  EXPECT_EQ(port->TrySend("\xFF"
                          "c"s),
            2u);
  EXPECT_EQ(raw->sent,
            "a\xFF\xFF"
            "b\xFF\xFF"
            "c"s);
  // A full transmitter takes nothing, not half an escape.
  raw->transmitter_stuck = true;
  EXPECT_EQ(port->TrySend("\xFF"), 0u);
  EXPECT_EQ(raw->sent.size(), 7u);
}

// A text is counted in its own bytes, however the raw line cut the wire
// bytes: a doubled 0xFF counts once both halves went, and one whose first
// half went is finished by the next try, which starts again at it.
TEST_F(TelnetPortTest, TextWrittenInPiecesCountsItsOwnBytes) {
  const std::string text =
      "a\xFF"
      "b\xFF\xFF"s;
  raw->write_limit = 2;  // "a" and the first half of its 0xFF
  EXPECT_EQ(port->TrySend(text), 1u);
  EXPECT_EQ(raw->sent, "a\xFF"s);
  raw->write_limit = 1;  // the second half
  EXPECT_EQ(port->TrySend(std::string_view(text).substr(1)), 1u);
  EXPECT_EQ(raw->sent, "a\xFF\xFF"s);
  raw->write_limit = static_cast<std::size_t>(-1);
  EXPECT_EQ(port->TrySend(std::string_view(text).substr(2)), 3u);
  EXPECT_EQ(raw->sent,
            "a\xFF\xFF"
            "b\xFF\xFF\xFF\xFF"s);
  raw->transmitter_stuck = true;
  EXPECT_EQ(port->TrySend("\xFF"), 0u);
}

TEST_F(TelnetPortTest, CarrierIsTheRawLines) {
  EXPECT_TRUE(port->CarrierPresent());
  EXPECT_TRUE(port->CarrierAsLastSeen());
  raw->carrier = false;
  EXPECT_FALSE(port->CarrierPresent());
  EXPECT_FALSE(port->CarrierAsLastSeen());
}

}  // namespace
}  // namespace natal::testing
