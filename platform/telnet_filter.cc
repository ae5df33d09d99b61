#include "platform/telnet_filter.h"

#include "platform/serial_port.h"

namespace natal {

std::optional<std::uint8_t> TelnetFilter::Feed(std::uint8_t byte) {
  switch (state_) {
    case State::kData:
      if (byte == telnet::kIac) {
        state_ = State::kIac;
        return std::nullopt;
      }
      if (after_cr_ && (byte == '\0' || byte == '\n')) {
        after_cr_ = false;
        return std::nullopt;
      }
      after_cr_ = byte == '\r';
      return byte;
    case State::kIac:
      return Command(byte);
    case State::kOption:
      state_ = State::kData;
      return std::nullopt;
    case State::kSub:
      if (byte == telnet::kIac) state_ = State::kSubIac;
      return std::nullopt;
    case State::kSubIac:
      if (byte == telnet::kSe) {
        state_ = State::kData;
      } else if (byte == telnet::kIac) {
        state_ = State::kSub;
      } else {
        return Command(byte);
      }
      return std::nullopt;
  }
  return std::nullopt;
}

// `byte` follows an IAC outside a subnegotiation's data.
std::optional<std::uint8_t> TelnetFilter::Command(std::uint8_t byte) {
  state_ = State::kData;
  switch (byte) {
    case telnet::kIac:
      after_cr_ = false;
      return telnet::kIac;
    case telnet::kWill:
    case telnet::kWont:
    case telnet::kDo:
    case telnet::kDont:
      state_ = State::kOption;
      break;
    case telnet::kSb:
      state_ = State::kSub;
      break;
    default:
      break;  // NOP, GA, AYT, a stray SE ...: two bytes, gone
  }
  return std::nullopt;
}

namespace {

class TelnetPort : public SerialPort {
 public:
  explicit TelnetPort(std::unique_ptr<SerialPort> raw) : raw_(std::move(raw)) {}

  bool WaitTransmitterEmpty(int timeout_ms) override {
    return raw_->WaitTransmitterEmpty(timeout_ms);
  }
  std::size_t TrySend(std::string_view data) override {
    escaped_.clear();
    // The second half of a doubled 0xFF whose first half went last time:
    // it goes first, and that 0xFF (the one tried again) is done with it.
    const bool finishing =
        half_sent_ && !data.empty() && static_cast<std::uint8_t>(data.front()) == telnet::kIac;
    if (half_sent_) escaped_ += static_cast<char>(telnet::kIac);
    for (std::size_t i = finishing ? 1 : 0; i < data.size(); ++i) {
      escaped_ += data[i];
      if (static_cast<std::uint8_t>(data[i]) == telnet::kIac) escaped_ += data[i];
    }
    const std::size_t taken = raw_->TrySend(escaped_);
    // Back from bytes on the wire to bytes of `data`: a byte counts once
    // its whole wire form went.
    std::size_t wire = 0;
    std::size_t count = 0;
    if (half_sent_) {
      if (taken == 0) return 0;
      wire = 1;
      half_sent_ = false;
      if (finishing) count = 1;
    }
    while (count < data.size()) {
      const std::size_t form = static_cast<std::uint8_t>(data[count]) == telnet::kIac ? 2 : 1;
      if (wire + form > taken) {
        // Only the first half of this 0xFF went: the next try finishes it.
        half_sent_ = wire < taken;
        break;
      }
      wire += form;
      ++count;
    }
    return count;
  }
  bool ShowsDropWithinText() const override { return raw_->ShowsDropWithinText(); }
  bool DataReady() override {
    // False only once the raw port has nothing left either, so a poll() on
    // the descriptor shows whatever is still to come.
    while (!pending_ && raw_->DataReady()) pending_ = filter_.Feed(raw_->Receive());
    return pending_.has_value();
  }
  std::uint8_t Receive() override {
    if (!DataReady()) return 0;
    const std::uint8_t byte = *pending_;
    pending_.reset();
    return byte;
  }
  bool CarrierPresent() override { return raw_->CarrierPresent(); }
  bool CarrierAsLastSeen() override { return raw_->CarrierAsLastSeen(); }
  int poll_fd() const override { return raw_->poll_fd(); }

 private:
  std::unique_ptr<SerialPort> raw_;
  std::string escaped_;  // kept, so a text costs no allocation
  bool half_sent_ = false;
  TelnetFilter filter_;
  std::optional<std::uint8_t> pending_;
};

}  // namespace

std::unique_ptr<SerialPort> MakeTelnetPort(std::unique_ptr<SerialPort> raw) {
  return std::make_unique<TelnetPort>(std::move(raw));
}

}  // namespace natal
