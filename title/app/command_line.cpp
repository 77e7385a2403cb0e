// The title's command line and its options.

#include <string>

#include "app/app_base.h"
#include "app/app_command_line.h"
#include "app/app_demo.h"
#include "app/app_internal.h"
#include "app/app_properties.h"
#include "app/demo_data.h"
#include "app/demo_internal.h"
#include "rex/calls.h"
#include "rex/containers/frame_text.h"
#include "rex/containers/string.h"
#include "rex/crt/format.h"
#include "rex/crt/memory_strings.h"
#include "rex/log.h"
#include "rex/platform/system.h"

namespace title::app {

using detail::PointerTo;

namespace {

rex::Logger CommandLineLog() {
  static const rex::Logger logger = rex::LogCategory("app");
  return logger;
}

// A guest C text's characters, up to its terminator.
std::string ReadCText(GuestPtr<char> text) { return text ? std::string(text.get()) : std::string(); }

void Handle(GuestPtr<AppBase> app, const std::string& name, const std::string& value) {
  rex::GuestFrame frame(rex::CallingContext());
  const rex::stl::FrameText<StlString> guest_name(frame, name);
  const rex::stl::FrameText<StlString> guest_value(frame, value);
  AppBaseHandleCommandLineParam(app, guest_name.get(), guest_value.get());
}

void SetDemoPath(AppBase& a, const std::string& path) { rex::stl::Assign(PointerTo(a.demoFilePath), path); }

}  // namespace

void AppBaseReadCommandLineBody(GuestPtr<AppBase> app) {
  const std::string line = ReadCText(rex::platform::GetCommandLine());
  size_t from = 0;
  bool complete = true;
  if (!line.empty() && line.front() == '"') {
    const size_t closing = line.find('"', 1);
    if (closing == std::string::npos) {
      complete = false;
    } else {
      from = closing + 1;
    }
  }
  if (complete) {
    const size_t blank = line.find(' ', from);
    if (blank != std::string::npos) {
      rex::GuestFrame frame(rex::CallingContext());
      const rex::stl::FrameText<StlString> options(frame, std::string_view(line).substr(blank + 1));
      AppBaseParseCommandLine(app, options.get());
    }
  }
  app->commandLineRead = 1;
}
TITLE_ENTRY(AppBaseReadCommandLine);

void AppBaseParseCommandLineBody(GuestPtr<AppBase> app, GuestPtr<StlString> text) {
  const std::string options = rex::stl::Read(text);
  std::string name;
  std::string value;
  bool quoted = false;
  bool in_value = false;
  for (size_t i = 0; i < options.size(); ++i) {
    const char c = options[i];
    bool token_ends = false;
    if (c == '"') {
      token_ends = quoted;  // a closing quote ends the token
      quoted = !quoted;
    } else if (c == ' ' && !quoted) {
      token_ends = true;
    } else if (c == '=') {
      in_value = true;
    } else if (in_value) {
      value.push_back(c);
    } else {
      name.push_back(c);
    }
    if (i + 1 == options.size()) token_ends = true;
    // An empty name passes nothing and resets nothing: a value collected so far carries over.
    if (token_ends && !name.empty()) {
      Handle(app, name, value);
      name.clear();
      value.clear();
      in_value = false;
    }
  }
}
TITLE_ENTRY(AppBaseParseCommandLine);

void AppBaseHandleCommandLineParamBody(GuestPtr<AppBase> app, GuestPtr<StlString> name_text,
                                       GuestPtr<StlString> value_text) {
  AppBase& a = *app;
  const std::string name = rex::stl::Read(name_text);
  const std::string value = rex::stl::Read(value_text);
  const std::string prefix = rex::stl::Read(PointerTo(a.demoFilePrefix));
  rex::GuestFrame frame(rex::CallingContext());

  if (name == data::kOptionPlayDemo) {
    a.playingDemo = 1;
    a.recordingDemo = 0;
  } else if (name == data::kOptionRecordNumberedDemo) {
    int32_t keep = rex::crt::StrToInt(rex::stl::CStr(value_text));
    if (keep <= 0) keep = data::kDemoDefaultKeep;
    const int32_t last = AppBaseScanNumberedFiles(app, PointerTo(a.demoFilePrefix), keep, 1);
    SetDemoPath(a, MakeDemoPathAbsolute(prefix + rex::crt::FormatText(data::kDemoRecordFormat, {last + 1})));
    a.recordingDemo = 1;
    a.playingDemo = 0;
  } else if (name == data::kOptionPlayNumberedDemo) {
    int32_t back = rex::crt::StrToInt(rex::stl::CStr(value_text)) - 1;
    if (back < 0) back = 0;
    const int32_t last = AppBaseScanNumberedFiles(app, PointerTo(a.demoFilePrefix), back, 0);
    SetDemoPath(a, MakeDemoPathAbsolute(prefix + rex::crt::FormatText(data::kDemoPlayFormat, {last - back})));
    a.recordingDemo = 0;
    a.playingDemo = 1;
  } else if (name == data::kOptionRecordDemo) {
    a.recordingDemo = 1;
    a.playingDemo = 0;
  } else if (name == data::kOptionDemoFile) {
    SetDemoPath(a, MakeDemoPathAbsolute(value));
  } else if (name == data::kOptionFaultTest) {
    // The option that would make the program fault on purpose is not carried out.
    CommandLineLog().warn("command-line option {} refused: deliberate crashes are not carried out", name);
  } else if (name == data::kOptionNoKeepAlive) {
    a.keepAliveOff = 1;
  } else if (name == data::kOptionText) {
    rex::stl::Assign(PointerTo(a.optionText), value);
  } else {
    bool found = false;
    std::u16string message = StringProperty(app, data::kUnknownOptionKey, &found);
    if (!found) message = data::kUnknownOptionDefault;
    message += rex::stl::Utf8ToUtf16(name);
    CommandLineLog().warn("unknown command-line option {}", name);
    const rex::stl::FrameText<StlWString> guest_message(frame, std::u16string_view(message));
    AppBaseVt::ErrorReportWide(app, guest_message.get());
    throw AppFatalError();
  }
}
TITLE_ENTRY(AppBaseHandleCommandLineParam);

}  // namespace title::app
