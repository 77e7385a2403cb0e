// Captures the lines every log category writes while a capture lives.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "rex/log.h"

namespace rex::test {

struct LogLine {
  LogLevel level;
  std::string logger;
  std::string text;
};

class CapturingSink;

class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<LogLine> Lines() const;
  // The number of lines whose text contains text.
  int Count(const std::string& text) const;
  bool Has(const std::string& text) const { return Count(text) > 0; }
  size_t Size() const;
  void Clear();

 private:
  std::shared_ptr<CapturingSink> sink_;
};

}  // namespace rex::test
