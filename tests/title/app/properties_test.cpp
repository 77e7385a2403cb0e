// The property maps, and properties and resources files parsed into them.
#include <sstream>

#include "app/app_data.h"
#include "app/app_internal.h"
#include "app/app_properties.h"
#include "files_fixture.h"
#include "rex/containers/list.h"
#include "rex/containers/map.h"

namespace title::app::test {
namespace {

using rex::PPCContext;

class PropertiesTest : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    InstallParser();
    ReplaceSlot(AppBaseVt::kErrorReportWide, "ErrorReportWide", [this](PPCContext& ctx) -> uint64_t {
      reports_.push_back(rex::stl::Read(GuestPtr<StlWString>(static_cast<uint32_t>(ctx.r[4]))));
      return 0;
    });
    ReplaceSlot(AppBaseVt::kPopup, "Popup", [this](PPCContext& ctx) -> uint64_t {
      popups_.push_back(rex::stl::Read(GuestPtr<StlString>(static_cast<uint32_t>(ctx.r[4]))));
      return 0;
    });
  }

  GuestPtr<StlString> Key(std::string_view key) { return Narrow(key); }

  // The first list stored under a key stays, as the parser does it.
  void InsertList(std::string_view key, const std::vector<std::u16string>& texts) {
    auto [entry, inserted] = app_->stringListProperties.Insert(key);
    if (!inserted) return;
    for (const auto& text : texts) rex::stl::Assign(entry.value()->PushBack(), text);
  }

  std::vector<std::u16string> List(std::string_view key) {
    GuestPtr<GuestList<StlWString>> list(rex::crt::OperatorNew(sizeof(GuestList<StlWString>)));
    AppBaseGetStringListProperty(list, app_, Key(key));
    std::vector<std::u16string> texts;
    for (GuestPtr<StlWString> text : *list) texts.push_back(rex::stl::Read(text));
    list->Destroy();
    return texts;
  }

  bool Load(const std::string& name, bool required = true, bool verify = false) {
    return AppBaseLoadPropertiesFile(app_, Narrow(name), required ? 1 : 0, verify ? 1 : 0) != 0;
  }

  std::vector<std::u16string> reports_;
  std::vector<std::string> popups_;
  int parsers_alive_ = 0;

 private:
  // A parser of "kind key=value" lines (kinds s, b, i, d and l with texts separated by '|'); any other
  // line is an error.
  void InstallParser() {
    Double(PropertiesParserConstruct, [this](PPCContext& ctx) -> uint64_t {
      ++parsers_alive_;
      rex::Store<uint32_t>(static_cast<uint32_t>(ctx.r[3]), static_cast<uint32_t>(ctx.r[4]));
      return ctx.r[3];
    });
    Double(PropertiesParserDestruct, [this](PPCContext&) -> uint64_t {
      --parsers_alive_;
      return 0;
    });
    Double(PropertiesParserGetErrorText, [this](PPCContext& ctx) -> uint64_t {
      GuestPtr<StlWString> out(static_cast<uint32_t>(ctx.r[3]));
      rex::stl::Construct(out);
      rex::stl::Assign(out, rex::stl::Utf8ToUtf16(error_));
      return ctx.r[3];
    });
    Double(PropertiesParserParseBuffer, [this](PPCContext& ctx) -> uint64_t {
      GuestPtr<AppBase> app(rex::Load<uint32_t>(static_cast<uint32_t>(ctx.r[3])));
      std::istringstream in(buffers_.Content(static_cast<uint32_t>(ctx.r[4])));
      std::string line;
      int number = 0;
      while (std::getline(in, line)) {
        ++number;
        const size_t eq = line.find('=');
        if (line.size() < 3 || line[1] != ' ' || eq == std::string::npos) {
          error_ = "line " + std::to_string(number) + ": not a property";
          return 0;
        }
        const std::string key = line.substr(2, eq - 2);
        const std::string value = line.substr(eq + 1);
        switch (line[0]) {
          case 's': AppBaseSetStringProperty(app, Key(key), Wide(rex::stl::Utf8ToUtf16(value))); break;
          case 'b': AppBaseSetBoolProperty(app, Key(key), value == "true"); break;
          case 'i': AppBaseSetIntProperty(app, Key(key), std::stoi(value)); break;
          case 'd': AppBaseSetDoubleProperty(app, Key(key), std::stod(value)); break;
          case 'l': {
            std::vector<std::u16string> texts;
            std::istringstream parts(value);
            for (std::string part; std::getline(parts, part, '|');) texts.push_back(rex::stl::Utf8ToUtf16(part));
            InsertList(key, texts);
            break;
          }
          default:
            error_ = "line " + std::to_string(number) + ": unknown kind";
            return 0;
        }
      }
      return 1;
    });
  }

  std::string error_;
};

TEST_F(PropertiesTest, LastValueSetUnderAKeyWins) {
  AppBaseSetStringProperty(app_, Key("TITLE"), Wide(u"first"));
  AppBaseSetStringProperty(app_, Key("TITLE"), Wide(u"second"));
  AppBaseSetBoolProperty(app_, Key("FLAG"), 1);
  AppBaseSetBoolProperty(app_, Key("FLAG"), 0);
  AppBaseSetIntProperty(app_, Key("COUNT"), 3);
  AppBaseSetIntProperty(app_, Key("COUNT"), -7);
  AppBaseSetDoubleProperty(app_, Key("SCALE"), 1.5);
  AppBaseSetDoubleProperty(app_, Key("SCALE"), -0.25);

  EXPECT_EQ(StringProperty(app_, "TITLE"), u"second");
  EXPECT_EQ(AppBaseGetBoolPropertyDefault(app_, Key("FLAG"), 1), 0u);
  EXPECT_EQ(AppBaseGetIntProperty(app_, Key("COUNT")), -7);
  EXPECT_EQ(AppBaseGetDoubleProperty(app_, Key("SCALE")), -0.25);
  EXPECT_EQ(app_->boolProperties.size(), 1u);
  EXPECT_EQ(app_->intProperties.size(), 1u);
  EXPECT_EQ(app_->doubleProperties.size(), 1u);
}

TEST_F(PropertiesTest, MapsAndLetterCaseKeepKeysApart) {
  AppBaseSetStringProperty(app_, Key("LEVEL"), Wide(u"five"));
  AppBaseSetIntProperty(app_, Key("LEVEL"), 5);
  AppBaseSetIntProperty(app_, Key("level"), 6);
  EXPECT_EQ(StringProperty(app_, "LEVEL"), u"five");
  EXPECT_EQ(AppBaseGetIntProperty(app_, Key("LEVEL")), 5);
  EXPECT_EQ(AppBaseGetIntProperty(app_, Key("level")), 6);
  EXPECT_EQ(AppBaseGetIntProperty(app_, Key("Level")), 0);
}

TEST_F(PropertiesTest, AbsentKeysGiveTheDefaultsAndInsertNothing) {
  const uint32_t strings = app_->stringProperties.size();
  GuestPtr<StlWString> fallback = Wide(u"fallback text");
  GuestPtr<StlWString> copy(rex::crt::OperatorNew(sizeof(StlWString)));
  *copy = AppBaseGetStringPropertyDefault(app_, Key("NONE"), fallback);
  EXPECT_EQ(rex::stl::Read(copy), u"fallback text");
  EXPECT_NE(rex::stl::Data(copy), rex::stl::Data(fallback));
  *copy = AppBaseGetStringProperty(app_, Key("NONE"));
  EXPECT_EQ(rex::stl::Read(copy), data::kMissingText);
  EXPECT_EQ(AppBaseGetStringPropertyPtr(app_, Key("NONE"), GuestPtr<char16_t>(0x40123456)).address(), 0x40123456u);
  EXPECT_EQ(AppBaseGetBoolProperty(app_, Key("NONE")), 0u);
  EXPECT_EQ(AppBaseGetBoolPropertyDefault(app_, Key("NONE"), 1), 1u);
  EXPECT_EQ(AppBaseGetIntPropertyDefault(app_, Key("NONE"), 42), 42);
  EXPECT_EQ(AppBaseGetDoubleProperty(app_, Key("NONE")), data::kDoublePropertyDefault);
  EXPECT_EQ(AppBaseGetDoublePropertyDefault(app_, Key("NONE"), 2.5), 2.5);
  EXPECT_TRUE(List("NONE").empty());
  EXPECT_EQ(app_->stringProperties.size(), strings);
  EXPECT_EQ(app_->boolProperties.size() + app_->intProperties.size() + app_->doubleProperties.size(), 0u);
}

TEST_F(PropertiesTest, StoredTextsComeAsCopiesOrAsTheirOwnCharacters) {
  AppBaseSetStringProperty(app_, Key("GREETING"), Wide(u"hello there, a longer text"));
  GuestPtr<StlWString> copy(rex::crt::OperatorNew(sizeof(StlWString)));
  *copy = AppBaseGetStringPropertyDefault(app_, Key("GREETING"), Wide(u"x"));
  EXPECT_EQ(rex::stl::Read(copy), u"hello there, a longer text");
  const uint32_t chars = AppBaseGetStringPropertyPtr(app_, Key("GREETING"), nullptr).address();
  ASSERT_NE(chars, 0u);
  EXPECT_NE(chars, rex::stl::Data(copy).address());
  EXPECT_EQ(rex::Load<uint16_t>(chars), u'h');
  EXPECT_EQ(chars, AppBaseGetStringPropertyPtr(app_, Key("GREETING"), nullptr).address());
}

TEST_F(PropertiesTest, PropertiesFilesFillTheMaps) {
  WriteGameFile("properties/a.txt", "s NAME=Vesk\nb SOUND=true\ni LIVES=3\nd SPEED=1.25\nl MODES=one|two\n");
  WriteGameFile("properties/b.txt", "i LIVES=5\nl MODES=three\ns NAME=Other\n");
  EXPECT_TRUE(Load("game:\\properties\\a.txt"));
  EXPECT_TRUE(Load("game:\\properties\\b.txt"));
  EXPECT_EQ(StringProperty(app_, "NAME"), u"Other");
  EXPECT_EQ(AppBaseGetBoolProperty(app_, Key("SOUND")), 1u);
  EXPECT_EQ(AppBaseGetIntProperty(app_, Key("LIVES")), 5);
  EXPECT_EQ(AppBaseGetDoubleProperty(app_, Key("SPEED")), 1.25);
  EXPECT_EQ(List("MODES"), (std::vector<std::u16string>{u"one", u"two"}));
  EXPECT_TRUE(reports_.empty());
  EXPECT_EQ(parsers_alive_, 0);
}

TEST_F(PropertiesTest, DamagedFilesAreRefusedAndReported) {
  WriteGameFile("bad.txt", "i LIVES=3\nthis is not a property\n");
  EXPECT_FALSE(Load("game:\\bad.txt"));
  EXPECT_EQ(reports_, (std::vector<std::u16string>{u"line 2: not a property"}));
  EXPECT_EQ(parsers_alive_, 0);
}

TEST_F(PropertiesTest, MissingAndRefusedFiles) {
  // Not required: true, nothing reported.
  EXPECT_TRUE(Load("game:\\absent.txt", false));
  EXPECT_TRUE(reports_.empty());
  // Required: the stored message (or its default) and the file name.
  EXPECT_FALSE(Load("game:\\absent.txt", true));
  AppBaseSetStringProperty(app_, Key(std::string(data::kMissingFileKey)), Wide(u"Missing: "));
  EXPECT_FALSE(Load("game:\\absent.txt", true));
  EXPECT_EQ(reports_, (std::vector<std::u16string>{std::u16string(data::kMissingFileDefault) + u"game:\\absent.txt",
                                                   u"Missing: game:\\absent.txt"}));

  // Verification: the check sees the bytes and the name; a refused file is not parsed.
  reports_.clear();
  WriteGameFile("signed.txt", "i LIVES=9\n");
  bool allow = false;
  ReplaceSlot(AppBaseVt::kCheckStoredFile, "CheckStoredFile", [&](PPCContext& ctx) -> uint64_t {
    EXPECT_EQ(buffers_.Content(static_cast<uint32_t>(ctx.r[4])), "i LIVES=9\n");
    EXPECT_EQ(rex::stl::Read(GuestPtr<StlString>(static_cast<uint32_t>(ctx.r[5]))), "game:\\signed.txt");
    return allow ? 1 : 0;
  });
  EXPECT_FALSE(Load("game:\\signed.txt", true, true));
  EXPECT_EQ(reports_, (std::vector<std::u16string>{std::u16string(data::kRefusedFileDefault) + u"game:\\signed.txt" +
                                                   rex::stl::Utf8ToUtf16(data::kRefusedFileSuffix)}));
  EXPECT_EQ(CallCount(PropertiesParserConstruct.name()), 0);
  EXPECT_EQ(AppBaseGetIntProperty(app_, Key("LIVES")), 0);
  allow = true;
  EXPECT_TRUE(Load("game:\\signed.txt", true, true));
  EXPECT_EQ(AppBaseGetIntProperty(app_, Key("LIVES")), 9);
}

TEST_F(PropertiesTest, BaseCheckAcceptsEveryFile) {
  WriteGameFile("any.txt", "i A=1\n");
  EXPECT_TRUE(Load("game:\\any.txt", true, true));
}

TEST_F(PropertiesTest, MainPropertiesAreRequired) {
  EXPECT_FALSE(AppBaseLoadMainProperties(app_));
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_EQ(reports_[0], std::u16string(data::kMissingFileDefault) + rex::stl::Utf8ToUtf16(data::kMainPropertiesName));
  WriteGameFile(std::string(data::kMainPropertiesName), "i MAIN=1\n");
  // The main properties come through the application's own operation.
  EXPECT_TRUE(AppBaseVt::LoadMainProperties(app_));
  EXPECT_EQ(AppBaseGetIntProperty(app_, Key("MAIN")), 1);
}

TEST_F(PropertiesTest, ResourcesDescriptionThatDoesNotLoadEndsTheProgram) {
  bool loads = true;
  std::string name;
  Double(ResourceManagerLoadResourcesFile, [&](PPCContext& ctx) -> uint64_t {
    EXPECT_EQ(static_cast<uint32_t>(ctx.r[3]), app_->resourceManager.address());
    name = rex::stl::Read(GuestPtr<StlString>(static_cast<uint32_t>(ctx.r[4])));
    return loads ? 1 : 0;
  });
  Double(ResourceManagerGetErrorText, [](PPCContext& ctx) -> uint64_t {
    GuestPtr<StlString> out(static_cast<uint32_t>(ctx.r[3]));
    rex::stl::Construct(out);
    rex::stl::Assign(out, "resources line 4: bad entry");
    return ctx.r[3];
  });
  AppBaseLoadResourcesDescription(app_);
  EXPECT_EQ(name, data::kResourcesName);
  EXPECT_TRUE(popups_.empty());
  loads = false;
  EXPECT_THROW(AppBaseVt::LoadResourcesDescription(app_), AppFatalError);
  EXPECT_EQ(popups_, (std::vector<std::string>{"resources line 4: bad entry"}));
}

}  // namespace
}  // namespace title::app::test
