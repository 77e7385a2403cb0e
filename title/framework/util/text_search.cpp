#include "framework/util/text_search.h"

#include <cstring>
#include <string>

#include "framework/util/util_data.h"
#include "rex/containers/frame_text.h"
#include "rex/crt/char_classes.h"
#include "rex/kernel/errors.h"
#include "rex/kernel/file.h"
#include "rex/kernel/object.h"

namespace title::framework {

namespace {
uint32_t Folded(const char* text, size_t i) { return rex::crt::FoldToLower(static_cast<unsigned char>(text[i])); }
constexpr int64_t kFileTimeOf1970 = 116444736000000000;
constexpr int64_t kFileTimeUnitsPerSecond = 10000000;
constexpr uint32_t kInvalidHandle = 0xFFFFFFFFu;
}  // namespace

int32_t StrFindNoCaseBody(GuestPtr<char> text, GuestPtr<char> pattern) {
  const char* t = text.get();
  const char* p = pattern.get();
  const size_t text_length = std::strlen(t);
  const size_t pattern_length = std::strlen(p);
  if (text_length == 0) return -1;
  for (size_t i = 0; i < text_length; ++i) {
    size_t k = 0;
    while (k < pattern_length && i + k < text_length && Folded(t, i + k) == Folded(p, k)) ++k;
    if (k == pattern_length) return static_cast<int32_t>(i);
  }
  return -1;
}
TITLE_ENTRY(StrFindNoCase);

bool StrStartsWithNoCaseBody(GuestPtr<char> text, GuestPtr<char> prefix, int32_t maxCount) {
  const char* t = text.get();
  const char* p = prefix.get();
  for (int32_t i = 0; i < maxCount; ++i) {
    const uint32_t a = Folded(t, static_cast<size_t>(i));
    const uint32_t b = Folded(p, static_cast<size_t>(i));
    if (a == 0 || b == 0) return b == 0;
    if (a != b) return false;
  }
  return true;
}
TITLE_ENTRY(StrStartsWithNoCase);

StlString UrlEncodeBody(GuestPtr<StlString> text) {
  std::string encoded;
  for (char c : rex::stl::Read(text)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == ' ') {
      encoded.push_back('+');
    } else if (byte == '\t' || byte == '\n' || byte == '\r' || byte == '%' || byte == '&' || byte == '+' ||
               byte == '?') {
      encoded.push_back('%');
      encoded.push_back(data::kUrlHexDigits[byte >> 4]);
      encoded.push_back(data::kUrlHexDigits[byte & 15]);
    } else {
      encoded.push_back(c);
    }
  }
  return rex::stl::StringValue(encoded);
}
TITLE_ENTRY(UrlEncode);

GuestPtr<FileRegistry> GetFileRegistryBody() { return GlobalFileRegistry(); }
TITLE_ENTRY(GetFileRegistry);

bool FindRegisteredFileBody(GuestPtr<char> name, GuestPtr<GuestPtr<uint8_t>> data, GuestPtr<be<uint32_t>> size) {
  const GuestPtr<FileRegistry> registry = GetFileRegistry();
  if (!registry) return false;
  return FileRegistryFindFile(registry, name, data, size) != 0;
}
TITLE_ENTRY(FindRegisteredFile);

bool FileExistsInRegistryBody(GuestPtr<StlString> name) {
  const GuestPtr<FileRegistry> registry = GetFileRegistry();
  if (!registry) return false;
  return FileRegistryFindFile(registry, rex::stl::CStr(name), GuestPtr<GuestPtr<uint8_t>>(),
                              GuestPtr<be<uint32_t>>()) != 0;
}
TITLE_ENTRY(FileExistsInRegistry);

int32_t GetFileModifiedTimeBody(GuestPtr<StlString> path) {
  rex::GuestFrame frame(rex::CallingContext());
  const GuestPtr<rex::kernel::FindData> entry = frame.Allocate<rex::kernel::FindData>();
  const uint32_t search = rex::kernel::FindFirstFile(rex::stl::CStr(path), entry);
  if (search == kInvalidHandle) return 0;
  const int64_t file_time =
      static_cast<int64_t>((uint64_t{entry->last_write_time[0]} << 32) | uint64_t{entry->last_write_time[1]});
  const int64_t seconds = (file_time - kFileTimeOf1970) / kFileTimeUnitsPerSecond;
  rex::kernel::CloseHandle(search);
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(seconds)));
}
TITLE_ENTRY(GetFileModifiedTime);

bool ReturnTrueABody() { return true; }
TITLE_ENTRY(ReturnTrueA);
bool ReturnTrueBBody() { return true; }
TITLE_ENTRY(ReturnTrueB);
bool ReturnTrueCBody() { return true; }
TITLE_ENTRY(ReturnTrueC);
void NoOpEBody() {}
TITLE_ENTRY(NoOpE);
void NoOpFBody() {}
TITLE_ENTRY(NoOpF);
void NoOpGBody() {}
TITLE_ENTRY(NoOpG);
void NoOpHBody() {}
TITLE_ENTRY(NoOpH);

// ---- package reads ----------------------------------------------------------------------------

bool FileRegistryIsPackageReadDoneBody(GuestPtr<FileRegistry>, GuestPtr<PackageReadRecord> record) {
  rex::GuestFrame frame(rex::CallingContext());
  const GuestPtr<be<uint32_t>> transferred = frame.Allocate<be<uint32_t>>();
  *transferred = 0;
  const GuestPtr<rex::kernel::FileOverlapped> overlapped(record.address() +
                                                         offsetof(PackageReadRecord, overlapped));
  if (!rex::kernel::GetOverlappedResult(record->file, overlapped, transferred, 0)) {
    const uint32_t error = rex::kernel::GetLastError();
    if (error == rex::kernel::kErrorIoIncomplete || error == rex::kernel::kErrorIoPending) return false;
  }
  return uint32_t{*transferred} >= uint32_t{record->fileSize};
}
TITLE_ENTRY(FileRegistryIsPackageReadDone);

}  // namespace title::framework
