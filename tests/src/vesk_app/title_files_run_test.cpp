// One headless run of the program whose title main writes stored data and a log line through the
// application base and reads them back, on the folders the program mounts: what the title writes lies in
// the user data folder, the game folder stays read-only and game files are still read from it.
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>

#include "app/app_base.h"
#include "app/app_files.h"
#include "app/app_user_pads_locale_log.h"
#include "app_support.h"
#include "framework/images/byte_buffer.h"
#include "framework/images/file_registry.h"
#include "framework/util/paths.h"
#include "rex/containers/string.h"
#include "rex/crt.h"
#include "rex/function_table.h"
#include "rex/kernel/errors.h"
#include "rex/kernel/file.h"
#include "rex/kernel/object.h"
#include "rex/platform/storage_data.h"
#include "rex/title_main.h"
#include "vesk_app/vesk_app.h"

namespace vesk::test::title_files_run {

using rex::GuestPtr;
using rex::stl::StlString;
using title::app::AppBase;
using title::framework::ByteBuffer;

// What the title saw, read by the test once the program has ended.
struct RunResult {
  bool wrote_stored = false;
  bool read_stored = false;
  std::string stored_content;
  bool exists_written = false;
  bool read_game = false;
  std::string game_content;
  bool exists_game = false;
  bool wrote_game = false;
  bool wrote_device_game = false;
  bool erased_game = false;
  bool erased_stored = false;
  bool exists_erased = true;
};
RunResult* g_result = nullptr;

// ---- Doubles of the neighbours the stored-data operations call (raw table entries)

uint32_t U(uint64_t r) { return static_cast<uint32_t>(r); }

// The byte buffers' contents, by buffer address.
std::mutex g_buffers_mutex;
std::map<uint32_t, std::string> g_buffers;

void BufferClear(rex::PPCContext& ctx, uint8_t*) {
  std::lock_guard lock(g_buffers_mutex);
  g_buffers[U(ctx.r[3])].clear();
}
void BufferSetData(rex::PPCContext& ctx, uint8_t*) {
  std::lock_guard lock(g_buffers_mutex);
  g_buffers[U(ctx.r[3])] = std::string(reinterpret_cast<const char*>(rex::GuestToHost(U(ctx.r[4]))),
                                       static_cast<size_t>(static_cast<int32_t>(U(ctx.r[5]))));
}

// The file registry opens loose files through the console file calls; a file is its handle.
void RegistryOpen(rex::PPCContext& ctx, uint8_t*) {
  const uint32_t file = rex::kernel::CreateFile(GuestPtr<char>(U(ctx.r[4])), rex::kernel::kGenericRead, 1, 0,
                                                rex::kernel::kOpenExisting, rex::kernel::kFileAttributeNormal, 0);
  ctx.r[3] = file == rex::kernel::kInvalidHandleValue ? 0 : file;
}
void RegistryClose(rex::PPCContext& ctx, uint8_t*) { ctx.r[3] = rex::kernel::CloseHandle(U(ctx.r[4])) ? 0 : ~0u; }
void RegistrySeek(rex::PPCContext& ctx, uint8_t*) {
  rex::kernel::SetFilePointer(U(ctx.r[4]), static_cast<int32_t>(U(ctx.r[5])), nullptr, U(ctx.r[6]));
  ctx.r[3] = 0;
}
void RegistryTell(rex::PPCContext& ctx, uint8_t*) {
  ctx.r[3] = rex::kernel::SetFilePointer(U(ctx.r[4]), 0, nullptr, rex::kernel::kFileCurrent);
}
void RegistryRead(rex::PPCContext& ctx, uint8_t*) {
  const uint32_t size = U(ctx.r[5]);
  const GuestPtr<rex::be<uint32_t>> done(rex::crt::OperatorNew(4));
  rex::kernel::ReadFile(U(ctx.r[7]), U(ctx.r[4]), size * U(ctx.r[6]), done, nullptr);
  ctx.r[3] = size ? *done / size : 0;
  rex::crt::OperatorDelete(done.address());
}

// The folder part of a path (a string returned through r3) and the making of every folder of one.
void ExtractFolder(rex::PPCContext& ctx, uint8_t*) {
  const std::string path = rex::stl::Read(GuestPtr<StlString>(U(ctx.r[4])));
  const size_t cut = path.find_last_of("\\/");
  const GuestPtr<StlString> out(U(ctx.r[3]));
  rex::stl::Construct(out);
  rex::stl::Assign(out, cut == std::string::npos ? std::string() : path.substr(0, cut));
}
void MakeFolders(rex::PPCContext& ctx, uint8_t*) {
  const std::string path = rex::stl::Read(GuestPtr<StlString>(U(ctx.r[3])));
  for (size_t at = path.find_first_of("\\/");; at = path.find_first_of("\\/", at + 1)) {
    const std::string part = path.substr(0, at);
    if (!part.empty() && part.back() != ':') {
      const GuestPtr<char> text(rex::crt::OperatorNew(static_cast<uint32_t>(part.size() + 1)));
      std::memcpy(text.get(), part.c_str(), part.size() + 1);
      rex::kernel::CreateDirectory(text, 0);
      rex::crt::OperatorDelete(text.address());
    }
    if (at == std::string::npos) break;
  }
  ctx.r[3] = 1;
}

// ---- The program main

TITLE_FUNCTION(0x837E2200, int32_t, StoringProgramMain, ());

GuestPtr<StlString> Text(std::string_view text) {
  const GuestPtr<StlString> s(rex::crt::OperatorNew(sizeof(StlString)));
  rex::stl::Construct(s);
  rex::stl::Assign(s, text);
  return s;
}
GuestPtr<uint8_t> Bytes(std::string_view bytes) {
  const GuestPtr<uint8_t> at(rex::crt::OperatorNew(static_cast<uint32_t>(bytes.size() + 1)));
  std::memcpy(at.get(), bytes.data(), bytes.size());
  return at;
}
std::string Content(GuestPtr<ByteBuffer> buffer) {
  std::lock_guard lock(g_buffers_mutex);
  return g_buffers[buffer.address()];
}

int32_t StoringProgramMainBody() {
  using namespace title::app;
  RunResult& r = *g_result;
  // Neither recording nor playing input: the operations go to the storage.
  const GuestPtr<AppBase> app(rex::crt::OperatorNew(sizeof(AppBase)));
  std::memset(app.get(), 0, sizeof(AppBase));
  *title::framework::GlobalFileRegistryPointer() = GuestPtr<title::framework::FileRegistry>(0x40000100);
  const GuestPtr<ByteBuffer> buffer(rex::crt::OperatorNew(sizeof(ByteBuffer)));

  // A stored-data name without a device: written, read back through the file layer, found.
  const std::string_view stored = "settings\\options.dat";
  r.wrote_stored = AppBaseWriteStoredData(app, Text(stored), Bytes(std::string_view("opt\0ions", 8)), 8) != 0;
  r.read_stored = AppBaseReadStoredData(app, Text(stored), buffer, 0) != 0;
  r.stored_content = Content(buffer);
  r.exists_written = AppBaseFileExists(app, Text(stored)) != 0;

  // A game file under the same kind of name is still read from the game folder.
  r.read_game = AppBaseReadStoredData(app, Text("properties\\strings.txt"), buffer, 1) != 0;
  r.game_content = Content(buffer);
  r.exists_game = AppBaseFileExists(app, Text("properties\\strings.txt")) != 0;

  // The game folder refuses writes and erasures: by its device name, and a game file by its own name
  // is not erased (the name stands for the stored copy, of which there is none).
  r.wrote_device_game = AppBaseWriteStoredData(app, Text("game:\\properties\\strings.txt"), Bytes("x"), 1) != 0;
  r.wrote_game = AppBaseWriteStoredData(app, Text("game:\\new.dat"), Bytes("x"), 1) != 0;
  r.erased_game = AppBaseEraseFile(app, Text("game:\\properties\\strings.txt")) != 0;
  AppBaseEraseFile(app, Text("properties\\strings.txt"));

  // The log line.
  AppBaseWriteLogLine(app, Text("a line of the run"));

  // A stored file erased by its name is gone.
  const std::string_view temporary = "scratch.dat";
  AppBaseWriteStoredData(app, Text(temporary), Bytes("t"), 1);
  r.erased_stored = AppBaseEraseFile(app, Text(temporary)) != 0;
  r.exists_erased = AppBaseFileExists(app, Text(temporary)) != 0;
  return 0;
}
TITLE_ENTRY(StoringProgramMain);

void RegisterTestFunctions() {
  using namespace title::framework;
  auto& table = rex::FunctionTable::Get();
  table.Set(StoringProgramMain.address(), StoringProgramMain.entry(), StoringProgramMain.name());
  auto set = [&](const auto& function, rex::GuestFunc entry) { table.Set(function.address(), entry, function.name()); };
  set(ByteBufferClear, &BufferClear);
  set(ByteBufferSetData, &BufferSetData);
  set(FileRegistryOpen, &RegistryOpen);
  set(FileRegistryClose, &RegistryClose);
  set(FileRegistrySeek, &RegistrySeek);
  set(FileRegistryTell, &RegistryTell);
  set(FileRegistryRead, &RegistryRead);
  set(ExtractDirectory, &ExtractFolder);
  set(MakeDirectoryPath, &MakeFolders);
}

// The program with the test's title main.
class StoringApp final : public VeskApp {
 public:
  using VeskApp::VeskApp;
  std::atomic<int> exit_code{-1};

 protected:
  void ConfigureRuntime(rex::RuntimeOptions& options) override {
    VeskApp::ConfigureRuntime(options);
    options.run_title_main = [](rex::Runtime&) {
      RegisterTestFunctions();
      return static_cast<int>(rex::RunTitleMainThread(StoringProgramMain.address()));
    };
  }
  void OnModuleThreadEnded(int code) override {
    exit_code = code;
    VeskApp::OnModuleThreadEnded(code);
  }
};

std::string ReadHostFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(TitleFilesRunTest, StoredDataAndTheLogGoToTheUserFolderAndTheGameFolderStaysAsItWas) {
  UseHeadlessSdl();
  LogCapture log;
  SettingsScope settings;
  const std::filesystem::path root = MakeTempFolder("vesk-title-files");
  const std::filesystem::path game = root / "game";
  const std::filesystem::path user = root / "user";
  std::filesystem::create_directories(game / "properties");
  WriteStubImage(game / "default.xex");
  std::ofstream(game / "properties" / "strings.txt", std::ios::binary) << "from the game";
  settings.Set("game_data_root", game.string());
  settings.Set("user_data_root", user.string());
  rex::ui::SDLWindowedAppContext context;
  ASSERT_TRUE(context.Initialize());
  RunResult result;
  g_result = &result;
  {
    StoringApp app(context);
    ASSERT_TRUE(app.OnInitialize());
    bool quit = false;
    for (int i = 0; i < 500 && !(quit = context.HasQuitFromUIThread()); ++i) context.PumpOnce(10);
    context.ExecutePendingFunctionsFromUIThread();
    app.OnDestroy();
    context.ExecutePendingFunctionsFromUIThread();
    ASSERT_TRUE(quit);
    EXPECT_EQ(app.exit_code, 0);
  }
  g_result = nullptr;
  EXPECT_FALSE(log.Has("unresolved guest call"));

  // What the title saw.
  EXPECT_TRUE(result.wrote_stored);
  EXPECT_TRUE(result.read_stored);
  EXPECT_EQ(result.stored_content, std::string("opt\0ions", 8));
  EXPECT_TRUE(result.exists_written);
  EXPECT_TRUE(result.read_game);
  EXPECT_EQ(result.game_content, "from the game");
  EXPECT_TRUE(result.exists_game);
  EXPECT_FALSE(result.wrote_device_game);
  EXPECT_FALSE(result.wrote_game);
  EXPECT_FALSE(result.erased_game);
  EXPECT_TRUE(result.erased_stored);
  EXPECT_FALSE(result.exists_erased);

  // What the host folders hold.
  const std::filesystem::path written = user / rex::platform::data::kTitleDeviceFolder;
  EXPECT_EQ(ReadHostFile(written / "settings" / "options.dat"), std::string("opt\0ions", 8));
  const std::string log_file = ReadHostFile(written / "log.txt");
  EXPECT_EQ(log_file.rfind("a line of the run ", 0), 0u) << log_file;
  EXPECT_TRUE(log_file.ends_with("\r\n"));
  EXPECT_FALSE(std::filesystem::exists(written / "scratch.dat"));
  EXPECT_EQ(ReadHostFile(game / "properties" / "strings.txt"), "from the game");
  EXPECT_FALSE(std::filesystem::exists(game / "new.dat"));
  EXPECT_FALSE(std::filesystem::exists(game / "settings"));

  std::error_code ec;
  std::filesystem::remove_all(root, ec);
}

}  // namespace vesk::test::title_files_run
