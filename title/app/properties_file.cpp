// Properties files (read as stored data, optionally verified, parsed into the property maps) and the
// resources description.
#include <string>

#include "app/app_files.h"
#include "app/app_internal.h"
#include "app/app_properties.h"
#include "framework/images/byte_buffer.h"
#include "framework/resources/resource_manager.h"
#include "framework/script/properties_parser.h"
#include "rex/calls.h"
#include "rex/containers/frame_text.h"
#include "rex/containers/string.h"
#include "rex/crt.h"

namespace title::app {

using namespace framework;

namespace {

using rex::stl::FrameText;

std::u16string Widen(std::string_view text) {
  std::u16string wide;
  wide.reserve(text.size());
  for (char c : text) wide.push_back(static_cast<char16_t>(static_cast<uint8_t>(c)));
  return wide;
}

// Reports a wide text through the application's error report: the text stored under key (or the
// default), followed by detail.
void ReportWithDetail(GuestPtr<AppBase> app, std::string_view key, std::u16string_view fallback,
                      std::u16string_view detail) {
  rex::GuestFrame frame(rex::CallingContext());
  FrameText<StlString> key_text(frame, key);
  FrameText<StlWString> fallback_text(frame, fallback);
  FrameText<StlWString> message(frame, AppBaseGetStringPropertyDefault(app, key_text.get(), fallback_text.get()));
  rex::stl::Append(message.get(), detail);
  AppBaseVt::ErrorReportWide(app, message.get());
}

// The framework's byte buffer on the calling frame.
class LocalBuffer {
 public:
  explicit LocalBuffer(rex::GuestFrame& frame) : buffer_(frame.Allocate<ByteBuffer>()) { ByteBufferConstruct(buffer_); }
  ~LocalBuffer() { ByteBufferDestruct(buffer_); }
  LocalBuffer(const LocalBuffer&) = delete;
  LocalBuffer& operator=(const LocalBuffer&) = delete;
  GuestPtr<ByteBuffer> get() const { return buffer_; }

 private:
  GuestPtr<ByteBuffer> buffer_;
};

// A properties parser owned by the application, destroyed with the holder.
class LocalParser {
 public:
  explicit LocalParser(GuestPtr<AppBase> app) : parser_(rex::crt::OperatorNew(kPropertiesParserAllocationSize)) {
    try {
      PropertiesParserConstruct(parser_, app);
    } catch (...) {
      rex::crt::OperatorDelete(parser_.address());
      throw;
    }
  }
  ~LocalParser() {
    PropertiesParserDestruct(parser_);
    rex::crt::OperatorDelete(parser_.address());
  }
  LocalParser(const LocalParser&) = delete;
  LocalParser& operator=(const LocalParser&) = delete;
  GuestPtr<PropertiesParser> get() const { return parser_; }

 private:
  GuestPtr<PropertiesParser> parser_;
};

}  // namespace

uint32_t AppBaseLoadPropertiesFileBody(GuestPtr<AppBase> app, GuestPtr<StlString> name, uint32_t required,
                                       uint32_t verify) {
  rex::GuestFrame frame(rex::CallingContext());
  LocalBuffer buffer(frame);
  const std::string file_name = rex::stl::Read(name);

  if (!AppBaseReadStoredData(app, name, buffer.get(), 0)) {
    if (!required) return 1;
    ReportWithDetail(app, data::kMissingFileKey, data::kMissingFileDefault, Widen(file_name));
    return 0;
  }

  if (verify && !AppBaseVt::CheckStoredFile(app, buffer.get(), name)) {
    std::string refused = file_name;
    refused += data::kRefusedFileSuffix;
    ReportWithDetail(app, data::kRefusedFileKey, data::kRefusedFileDefault, Widen(refused));
    return 0;
  }

  LocalParser parser(app);
  if (PropertiesParserParseBuffer(parser.get(), buffer.get())) return 1;
  FrameText<StlWString> error(frame, PropertiesParserGetErrorText(parser.get()));
  AppBaseVt::ErrorReportWide(app, error.get());
  return 0;
}
TITLE_ENTRY(AppBaseLoadPropertiesFile);

uint32_t AppBaseLoadMainPropertiesBody(GuestPtr<AppBase> app) {
  rex::GuestFrame frame(rex::CallingContext());
  FrameText<StlString> name(frame, data::kMainPropertiesName);
  return AppBaseLoadPropertiesFile(app, name.get(), 1, 0);
}
TITLE_ENTRY(AppBaseLoadMainProperties);

void AppBaseLoadResourcesDescriptionBody(GuestPtr<AppBase> app) {
  bool loaded = false;
  {
    rex::GuestFrame frame(rex::CallingContext());
    FrameText<StlString> name(frame, data::kResourcesName);
    loaded = ResourceManagerLoadResourcesFile(app->resourceManager, name.get()) != 0;
  }
  if (!loaded) AppBaseVt::ShowResourceError(app, 1);
}
TITLE_ENTRY(AppBaseLoadResourcesDescription);

uint32_t AppBaseCheckStoredFileBody(GuestPtr<AppBase>, GuestPtr<ByteBuffer>, GuestPtr<StlString>) { return 1; }
TITLE_ENTRY(AppBaseCheckStoredFile);

}  // namespace title::app
