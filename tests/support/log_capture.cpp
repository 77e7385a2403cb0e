#include "support/log_capture.h"

#include <spdlog/sinks/base_sink.h>

#include <algorithm>
#include <mutex>

#include "rex/log_sinks.h"

namespace rex::test {

class CapturingSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  std::vector<LogLine> Lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    lines_.push_back(LogLine{static_cast<LogLevel>(msg.level),
                             std::string(msg.logger_name.begin(), msg.logger_name.end()),
                             std::string(msg.payload.begin(), msg.payload.end())});
  }
  void flush_() override {}

 private:
  std::vector<LogLine> lines_;
};

LogCapture::LogCapture() : sink_(std::make_shared<CapturingSink>()) { AddLogSink(sink_); }

LogCapture::~LogCapture() { RemoveLogSink(sink_); }

std::vector<LogLine> LogCapture::Lines() const { return sink_->Lines(); }

int LogCapture::Count(const std::string& text) const {
  std::vector<LogLine> lines = sink_->Lines();
  return int(std::count_if(lines.begin(), lines.end(),
                           [&](const LogLine& line) { return line.text.find(text) != std::string::npos; }));
}

size_t LogCapture::Size() const { return sink_->Lines().size(); }

void LogCapture::Clear() { sink_->Clear(); }

}  // namespace rex::test
