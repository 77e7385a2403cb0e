// The title's save storage flows over the content services: saving, loading with each of its results,
// reopening a root that is still mounted, deleting, and a save cut short by the end of its process.
#include <signal.h>
#include <sys/wait.h>

#include "storage_test.h"

namespace rex::platform::test {
namespace {

class SaveFlowTest : public StorageTest {
 protected:
  void SetUp() override {
    StorageTest::SetUp();
    worker_.emplace(*this);
    worker_->ChooseDevice(false);
    ASSERT_EQ(worker_->device_id(), data::kStorageDeviceId);
  }
  void TearDown() override {
    worker_.reset();
    StorageTest::TearDown();
  }

  std::optional<SaveWorkerDouble> worker_;
};

TEST_F(SaveFlowTest, ASaveWritesTheDigestAndTheDataAndTheThumbnailAndLoadsBack) {
  const std::string bytes = SaveBytes(30000, 1);
  worker_->thumbnail = "a small picture";
  ASSERT_TRUE(worker_->WriteJob("board76.dat", bytes));
  EXPECT_EQ(worker_->result, 0);

  // On disk: the package folder holds the file, digest first; the metadata keeps names and thumbnail.
  EXPECT_EQ(ReadHostFile(PackageFolder("SaveGames") / "board76.dat"), Sha1(bytes) + bytes);
  std::string metadata = ReadHostFile(MetadataFile("SaveGames"));
  EXPECT_NE(metadata.find("SaveGames"), std::string::npos);
  EXPECT_NE(metadata.find("a small picture"), std::string::npos);
  EXPECT_FALSE(kernel::VirtualFileSystem::Get().IsMounted("save"));  // closed after the save
  EXPECT_TRUE(Temporaries(user_root_).empty());

  std::string loaded;
  ASSERT_TRUE(worker_->ReadJob("board76.dat", &loaded));
  EXPECT_EQ(worker_->result, 0);
  EXPECT_EQ(loaded, bytes);

  // A second save replaces the first in the same package, thumbnail and all.
  const std::string again = SaveBytes(25000, 2);
  worker_->thumbnail = "another picture";
  ASSERT_TRUE(worker_->WriteJob("board76.dat", again));
  loaded.clear();
  ASSERT_TRUE(worker_->ReadJob("board76.dat", &loaded));
  EXPECT_EQ(worker_->result, 0);
  EXPECT_EQ(loaded, again);
  metadata = ReadHostFile(MetadataFile("SaveGames"));
  EXPECT_NE(metadata.find("another picture"), std::string::npos);
  EXPECT_EQ(metadata.find("a small picture"), std::string::npos);
}

TEST_F(SaveFlowTest, LoadResultsFollowTheFileTheDigestAndTheLength) {
  const fs::path file = PackageFolder("SaveGames") / "board.dat";
  struct Case {
    const char* what;
    std::function<void()> prepare;
    int32_t result;
  } cases[] = {
      {"no package yet", [] {}, 1},
      {"the package without the file", [&] { ASSERT_TRUE(worker_->WriteJob("other.dat", SaveBytes(22187, 3))); }, 1},
      {"the shortest whole save", [&] { ASSERT_TRUE(worker_->WriteJob("board.dat", SaveBytes(22187, 4))); }, 0},
      {"one byte short", [&] { ASSERT_TRUE(worker_->WriteJob("board.dat", SaveBytes(22186, 5))); }, 3},
      {"an empty save (the digest of nothing)", [&] { ASSERT_TRUE(worker_->WriteJob("board.dat", "")); }, 3},
      {"a damaged byte",
       [&] {
         ASSERT_TRUE(worker_->WriteJob("board.dat", SaveBytes(40000, 6)));
         std::string bytes = ReadHostFile(file);
         bytes[1000] ^= 0x20;
         WriteHostFile(file, bytes);
       },
       3},
      {"a damaged digest",
       [&] {
         ASSERT_TRUE(worker_->WriteJob("board.dat", SaveBytes(40000, 7)));
         std::string bytes = ReadHostFile(file);
         bytes[3] ^= 1;
         WriteHostFile(file, bytes);
       },
       3},
      {"unreadable package metadata",
       [&] {
         ASSERT_TRUE(worker_->WriteJob("board.dat", SaveBytes(40000, 8)));
         WriteHostFile(MetadataFile("SaveGames"), "garbage");
       },
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ec;
    fs::remove_all(user_root_ / "content", ec);
    c.prepare();
    std::string loaded;
    worker_->ReadJob("board.dat", &loaded);
    EXPECT_EQ(worker_->result, c.result);
    EXPECT_FALSE(kernel::VirtualFileSystem::Get().IsMounted("save"));
  }
}

TEST_F(SaveFlowTest, AFullVolumeGivesResultSixAndNoDeviceResultFive) {
  ContentServices::Get().SetFreeSpaceForTest(1000);
  EXPECT_FALSE(worker_->WriteJob("board.dat", SaveBytes(22187, 1)));
  EXPECT_EQ(worker_->result, 6);
  EXPECT_FALSE(fs::exists(PackageFolder("SaveGames")));
  EXPECT_FALSE(fs::exists(MetadataFile("SaveGames")));
  EXPECT_FALSE(kernel::VirtualFileSystem::Get().IsMounted("save"));

  // The selector cannot choose a device without room: the run ends with no device.
  worker_->ChooseDevice(false);
  EXPECT_EQ(worker_->device_id(), 0u);
  EXPECT_EQ(worker_->result, 5);
}

TEST_F(SaveFlowTest, ARootLeftMountedIsClosedAndReopenedWithOpenExisting) {
  ASSERT_TRUE(worker_->WriteJob("board.dat", SaveBytes(22187, 1)));
  // Something left the root mounted on the package: the save's first open answers 183.
  auto record = worker_->MakeRecord(true);
  auto disposition = Word<uint32_t>();
  ASSERT_EQ(XContentCreate(0, Text("save"), record, 20, disposition, nullptr, nullptr), 0u);
  EXPECT_EQ(disposition->get(), kContentOpened);
  EXPECT_EQ(XContentCreate(0, Text("SAVE"), record, 20, disposition, nullptr, nullptr), kernel::kErrorAlreadyExists);

  const std::string bytes = SaveBytes(23000, 9);
  ASSERT_TRUE(worker_->WriteJob("board.dat", bytes));
  EXPECT_EQ(worker_->result, 0);
  std::string loaded;
  ASSERT_TRUE(worker_->ReadJob("board.dat", &loaded));
  EXPECT_EQ(worker_->result, 0);
  EXPECT_EQ(loaded, bytes);
}

TEST_F(SaveFlowTest, ADeletionRemovesTheFileAndLeavesTheOthers) {
  ASSERT_TRUE(worker_->WriteJob("board1.dat", SaveBytes(22187, 1)));
  ASSERT_TRUE(worker_->WriteJob("board2.dat", SaveBytes(22187, 2)));
  EXPECT_TRUE(worker_->DeleteJob("board1.dat"));
  EXPECT_FALSE(kernel::VirtualFileSystem::Get().IsMounted("save"));
  std::string loaded;
  worker_->ReadJob("board1.dat", &loaded);
  EXPECT_EQ(worker_->result, 1);
  worker_->ReadJob("board2.dat", &loaded);
  EXPECT_EQ(worker_->result, 0);
  // A file that is not there is not deleted; without a device nothing is tried.
  EXPECT_FALSE(worker_->DeleteJob("board1.dat"));
  worker_->set_device_id(0);
  EXPECT_TRUE(worker_->DeleteJob("board2.dat"));
  EXPECT_TRUE(fs::exists(PackageFolder("SaveGames") / "board2.dat"));

  // The whole package goes with XContentDelete; the load then finds nothing.
  worker_->set_device_id(data::kStorageDeviceId);
  EXPECT_EQ(XContentDelete(0, worker_->MakeRecord(false), nullptr), 0u);
  EXPECT_FALSE(fs::exists(PackageFolder("SaveGames")));
  EXPECT_FALSE(fs::exists(MetadataFile("SaveGames")));
  EXPECT_EQ(XContentDelete(0, worker_->MakeRecord(false), nullptr), kernel::kErrorFileNotFound);
}

TEST_F(SaveFlowTest, ASaveWhoseProcessIsKilledLeavesThePreviousSaveWhole) {
  const std::string previous = SaveBytes(30000, 1);
  ASSERT_TRUE(worker_->WriteJob("board.dat", previous));
  kernel::StopRequestWorker();  // no host thread of ours is busy when the process forks

  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child saves new data and is killed after half of them are written.
    ::close(ready[0]);
    const std::string next = SaveBytes(30000, 2);
    auto record = worker_->MakeRecord(true);
    if (XContentCreate(0, Text("save"), record, 20, nullptr, nullptr, nullptr) != 0) ::_exit(2);
    uint32_t file = kernel::CreateFile(Text("save:\\board.dat"), kernel::kGenericWrite, 0, 0,
                                       kernel::kCreateAlways, 128, 0);
    if (file == kernel::kInvalidHandleValue) ::_exit(3);
    std::string half = Sha1(next) + next.substr(0, next.size() / 2);
    uint32_t at = Alloc(static_cast<uint32_t>(half.size()));
    std::memcpy(GuestToHost<char>(at), half.data(), half.size());
    if (!kernel::WriteFile(file, at, static_cast<uint32_t>(half.size()), nullptr, nullptr)) ::_exit(4);
    char byte = 1;
    if (::write(ready[1], &byte, 1) != 1) ::_exit(5);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the child did not reach the middle of its save";
  ::close(ready[0]);
  ASSERT_EQ(::kill(child, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status));

  // The killed save left its temporary and the old file as it was.
  EXPECT_EQ(Temporaries(PackageFolder("SaveGames")).size(), 1u);
  EXPECT_EQ(ReadHostFile(PackageFolder("SaveGames") / "board.dat"), Sha1(previous) + previous);
  std::string loaded;
  ASSERT_TRUE(worker_->ReadJob("board.dat", &loaded));
  EXPECT_EQ(worker_->result, 0);
  EXPECT_EQ(loaded, previous);
  EXPECT_TRUE(Temporaries(user_root_).empty());  // the load's mount removed it
}

}  // namespace
}  // namespace rex::platform::test
