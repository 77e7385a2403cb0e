// The content services' calls on their own: the device selector, refused arguments, the thumbnail and
// the space calculation.
#include "storage_test.h"

#include "rex/platform/notifications.h"
#include "rex/platform/system_dialogs.h"

namespace rex::platform::test {
namespace {

class ContentTest : public StorageTest {
 protected:
  void TearDown() override {
    ClearDialogAnswers();
    StorageTest::TearDown();
  }

  struct Selection {
    uint32_t call;
    uint32_t status;
    uint32_t device;
  };
  Selection Select(uint32_t flags, uint64_t needed) {
    auto device = Word<uint32_t>();
    auto overlapped = AllocRecord<kernel::XOverlapped>();
    uint32_t call = XShowDeviceSelectorUI(0, 1, flags, needed, device, overlapped);
    uint32_t status = call == kernel::kErrorIoPending ? Wait(overlapped) : call;
    return {call, status, device->get()};
  }
};

TEST_F(ContentTest, TheSelectorChoosesTheOneDeviceWhenItHasRoom) {
  uint32_t listener = XNotifyCreateListener(kNotifyAreaSystem);
  ContentServices::Get().SetFreeSpaceForTest(10'000'000);
  struct Case {
    const char* what;
    uint32_t flags;
    uint64_t needed;
    std::optional<ScriptedDialogAnswer> answer;
    uint32_t status;
    uint32_t device;
    bool dialog;
  } const cases[] = {
      {"no dialog", 0, 1'000'000, std::nullopt, 0, data::kStorageDeviceId, false},
      {"no dialog, too little room", 0, 10'000'001, std::nullopt, kDialogStatusCancelled, 0, false},
      {"dialog, the device chosen", 512, 10'000'000, ScriptedDialogAnswer{.button = 0}, 0, data::kStorageDeviceId, true},
      {"dialog, its headless default", 512, 1'000'000, std::nullopt, 0, data::kStorageDeviceId, true},
      {"dialog, cancelled", 512, 1'000'000, ScriptedDialogAnswer{.cancel = true}, kDialogStatusCancelled, 0, true},
      {"dialog, the cancel button", 512, 1'000'000, ScriptedDialogAnswer{.button = 1}, kDialogStatusCancelled, 0, true},
      {"dialog, too little room", 512, 10'000'001, ScriptedDialogAnswer{.button = 0}, kDialogStatusCancelled, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.answer) QueueDialogAnswer(*c.answer);
    Selection s = Select(c.flags, c.needed);
    EXPECT_EQ(s.call, kernel::kErrorIoPending);
    EXPECT_EQ(s.status, c.status);
    EXPECT_EQ(s.device, c.device);
    std::vector<Delivered> expected;
    if (c.dialog) expected = {{kNotifySystemUi, 1}, {kNotifySystemUi, 0}};
    EXPECT_EQ(Drain(listener), expected);
    EXPECT_FALSE(SystemDialogOpen());
  }
  // Without a user data root there is no device at all.
  ContentServices::Get().Configure({});
  EXPECT_EQ(Select(0, 0).device, 0u);
  // Bad arguments.
  EXPECT_EQ(XShowDeviceSelectorUI(0, 1, 0, 0, nullptr, AllocRecord<kernel::XOverlapped>()),
            kernel::kErrorInvalidParameter);
  EXPECT_EQ(XShowDeviceSelectorUI(2, 1, 0, 0, Word<uint32_t>(), AllocRecord<kernel::XOverlapped>()), 0x525u);
}

TEST_F(ContentTest, BadNamesDevicesAndDispositionsAreRefusedAndNothingIsCreated) {
  struct Case {
    std::string root;
    std::string file_name;
    uint32_t device;
    uint32_t flags;
    uint32_t user;
    uint32_t status;
  } const cases[] = {
      {"", "pkg", 1, 4, 0, kernel::kErrorInvalidName},
      {"sa/ve", "pkg", 1, 4, 0, kernel::kErrorInvalidName},
      {"sa\\ve", "pkg", 1, 4, 0, kernel::kErrorInvalidName},
      {"save:", "pkg", 1, 4, 0, kernel::kErrorInvalidName},
      {"..", "pkg", 1, 4, 0, kernel::kErrorInvalidName},
      {std::string(32, 'r'), "pkg", 1, 4, 0, kernel::kErrorInvalidName},
      {"save", "", 1, 4, 0, kernel::kErrorInvalidName},
      {"save", "..", 1, 4, 0, kernel::kErrorInvalidName},
      {"save", ".", 1, 4, 0, kernel::kErrorInvalidName},
      {"save", "a..b", 1, 4, 0, kernel::kErrorInvalidName},
      {"save", "a/b", 1, 4, 0, kernel::kErrorInvalidName},
      {"save", "..\\..\\x", 1, 4, 0, kernel::kErrorInvalidName},
      {"save", "c:pkg", 1, 4, 0, kernel::kErrorInvalidName},
      {"save", std::string(42, 'p'), 1, 4, 0, kernel::kErrorInvalidName},  // no room for the terminator
      {"save", "pkg", 2, 4, 0, kernel::kErrorDeviceNotConnected},
      {"save", "pkg", 0, 4, 0, kernel::kErrorDeviceNotConnected},
      {"save", "pkg", 1, 0, 0, kernel::kErrorInvalidParameter},
      {"save", "pkg", 1, 0x15, 0, kernel::kErrorInvalidParameter},
      {"save", "pkg", 1, 4, 1, 0x525},
      {"save", "pkg", 1, 4, 4, kernel::kErrorInvalidParameter},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.root + " | " + c.file_name);
    auto record = Record(c.file_name, "", c.device);
    EXPECT_EQ(XContentCreate(c.user, Text(c.root), record, c.flags, nullptr, nullptr,
                             AllocRecord<kernel::XOverlapped>()),
              c.status);
  }
  EXPECT_EQ(XContentCreate(0, Text("save"), nullptr, 4, nullptr, nullptr, nullptr), kernel::kErrorInvalidParameter);
  EXPECT_FALSE(fs::exists(user_root_ / "content"));
  EXPECT_FALSE(kernel::VirtualFileSystem::Get().IsMounted("save"));

  // The names that refuse a create refuse the other calls too.
  EXPECT_EQ(XContentClose(Text("a\\b"), nullptr), kernel::kErrorInvalidName);
  EXPECT_EQ(XContentFlush(Text(""), nullptr), kernel::kErrorInvalidName);
  EXPECT_EQ(XContentDelete(0, Record(".."), nullptr), kernel::kErrorInvalidName);
  EXPECT_EQ(XContentSetThumbnail(0, Record("a/b"), nullptr, 0, nullptr), kernel::kErrorInvalidName);
}

TEST_F(ContentTest, DispositionsOpenCreateAndRefuseAsFilesDo) {
  auto record = Record("pkg", "Display");
  auto disposition = Word<uint32_t>(7);
  auto licence = Word<uint32_t>(7);
  EXPECT_EQ(XContentCreate(0, Text("s"), record, 3, disposition, licence, nullptr), kernel::kErrorFileNotFound);
  EXPECT_EQ(disposition->get(), 7u);
  EXPECT_EQ(XContentCreate(0, Text("s"), record, 1, disposition, licence, nullptr), 0u);
  EXPECT_EQ(disposition->get(), kContentCreated);
  EXPECT_EQ(licence->get(), 0u);
  EXPECT_TRUE(fs::is_directory(PackageFolder("pkg")));
  // A file in it, then the package closed and reopened in each way.
  uint32_t file = kernel::CreateFile(Text("s:\\a.txt"), kernel::kGenericWrite, 0, 0, kernel::kCreateNew, 128, 0);
  ASSERT_NE(file, kernel::kInvalidHandleValue);
  kernel::CloseHandle(file);
  EXPECT_EQ(XContentClose(Text("s"), nullptr), 0u);
  EXPECT_EQ(XContentCreate(0, Text("s"), record, 1, disposition, licence, nullptr), kernel::kErrorFileExists);
  EXPECT_EQ(XContentCreate(0, Text("s"), record, 0x13, disposition, licence, nullptr), 0u);
  EXPECT_EQ(disposition->get(), kContentOpened);
  EXPECT_TRUE(fs::exists(PackageFolder("pkg") / "a.txt"));
  // A package is not deleted while a root holds it.
  EXPECT_EQ(XContentDelete(0, record, nullptr), kernel::kErrorAccessDenied);
  EXPECT_EQ(XContentClose(Text("s"), nullptr), 0u);
  EXPECT_EQ(XContentCreate(0, Text("s"), record, 2, disposition, licence, nullptr), 0u);
  EXPECT_EQ(disposition->get(), kContentCreated);
  EXPECT_FALSE(fs::exists(PackageFolder("pkg") / "a.txt"));  // create-always starts it empty
  EXPECT_EQ(XContentClose(Text("s"), nullptr), 0u);

  // Closing or flushing a root no package holds fails, and the close is logged.
  EXPECT_EQ(XContentClose(Text("s"), nullptr), kernel::kErrorPathNotFound);
  EXPECT_TRUE(Logged("content root s closed while no package is open under it"));
  EXPECT_EQ(XContentFlush(Text("s"), nullptr), kernel::kErrorPathNotFound);
  // A root that names another device is in use, and is not closed by the content services.
  auto game = root_ / "game";
  fs::create_directories(game);
  ASSERT_TRUE(kernel::VirtualFileSystem::Get().Mount("game", game, false));
  EXPECT_EQ(XContentCreate(0, Text("game"), record, 4, nullptr, nullptr, nullptr), kernel::kErrorAlreadyExists);
  EXPECT_EQ(XContentClose(Text("game"), nullptr), kernel::kErrorPathNotFound);
  EXPECT_TRUE(kernel::VirtualFileSystem::Get().IsMounted("game"));
  // A package path cannot leave its package.
  ASSERT_EQ(XContentCreate(0, Text("s"), record, 4, nullptr, nullptr, nullptr), 0u);
  EXPECT_EQ(kernel::CreateFile(Text("s:\\..\\x"), kernel::kGenericWrite, 0, 0, kernel::kCreateAlways, 128, 0),
            kernel::kInvalidHandleValue);
  EXPECT_EQ(kernel::LastError(), kernel::kErrorAccessDenied);
}

TEST_F(ContentTest, ThumbnailsAreKeptInTheMetadataUpToTheirLimit) {
  auto record = Record("pkg");
  uint32_t image = Alloc(data::kMaxThumbnailSize + 1);
  for (uint32_t i = 0; i <= data::kMaxThumbnailSize; ++i) GuestToHost<uint8_t>(image)[i] = static_cast<uint8_t>(i * 7);
  GuestPtr<uint8_t> bytes(image);
  EXPECT_EQ(XContentSetThumbnail(0, record, bytes, 10, nullptr), kernel::kErrorFileNotFound);
  ASSERT_EQ(XContentCreate(0, Text("s"), record, 4, nullptr, nullptr, nullptr), 0u);
  const uint64_t before = fs::file_size(MetadataFile("pkg"));
  EXPECT_EQ(XContentSetThumbnail(0, record, bytes, data::kMaxThumbnailSize + 1, nullptr),
            kernel::kErrorInvalidParameter);
  EXPECT_EQ(XContentSetThumbnail(0, record, nullptr, 10, nullptr), kernel::kErrorInvalidParameter);
  EXPECT_EQ(fs::file_size(MetadataFile("pkg")), before);

  auto overlapped = AllocRecord<kernel::XOverlapped>();
  EXPECT_EQ(XContentSetThumbnail(0, record, bytes, data::kMaxThumbnailSize, overlapped), kernel::kErrorIoPending);
  EXPECT_EQ(Wait(overlapped), 0u);
  std::string metadata = ReadHostFile(MetadataFile("pkg"));
  EXPECT_EQ(metadata.size(), before + data::kMaxThumbnailSize);
  EXPECT_EQ(metadata.substr(before), std::string(GuestToHost<char>(image), data::kMaxThumbnailSize));
  EXPECT_EQ(XContentSetThumbnail(0, record, bytes, 0, nullptr), 0u);
  EXPECT_EQ(fs::file_size(MetadataFile("pkg")), before);
  // The package still opens with its metadata rewritten.
  EXPECT_EQ(XContentClose(Text("s"), nullptr), 0u);
  EXPECT_EQ(XContentCreate(0, Text("s"), record, 3, nullptr, nullptr, nullptr), 0u);
}

TEST_F(ContentTest, TheSizeNeededCountsOldAndNewCopiesInWholeBlocks) {
  const uint64_t overhead = data::kPackageOverhead;
  EXPECT_EQ(XContentCalculateSize(0, 0), overhead);
  EXPECT_EQ(XContentCalculateSize(1, 1), 2 * 4096 + 4096 + overhead);
  EXPECT_EQ(XContentCalculateSize(4096, 1), 2 * 4096 + 4096 + overhead);
  EXPECT_EQ(XContentCalculateSize(4097, 2), 4 * 4096 + 2 * 4096 + overhead);
  EXPECT_EQ(XContentCalculateSize(0x100000000ull, 0), 0x200000000ull + overhead);
}

TEST_F(ContentTest, FlushAndCloseWithARecordCompleteIt) {
  auto record = Record("pkg");
  auto overlapped = AllocRecord<kernel::XOverlapped>();
  EXPECT_EQ(XContentCreate(0, Text("s"), record, 4, nullptr, nullptr, overlapped), kernel::kErrorIoPending);
  EXPECT_EQ(Wait(overlapped), 0u);
  EXPECT_EQ(XContentFlush(Text("s"), overlapped), kernel::kErrorIoPending);
  EXPECT_EQ(Wait(overlapped), 0u);
  EXPECT_EQ(XContentClose(Text("s"), overlapped), kernel::kErrorIoPending);
  EXPECT_EQ(Wait(overlapped), 0u);
  EXPECT_EQ(XContentClose(Text("s"), overlapped), kernel::kErrorIoPending);
  EXPECT_EQ(Wait(overlapped), kernel::kErrorPathNotFound);
  EXPECT_EQ(XContentDelete(0, record, overlapped), kernel::kErrorIoPending);
  EXPECT_EQ(Wait(overlapped), 0u);
  EXPECT_EQ(XContentCreate(0, Text("s"), record, 3, nullptr, nullptr, overlapped), kernel::kErrorIoPending);
  EXPECT_EQ(Wait(overlapped), kernel::kErrorFileNotFound);
}

}  // namespace
}  // namespace rex::platform::test
