// The command line: splitting into options, and the options themselves.
#include <string>
#include <utility>
#include <vector>

#include "app/app_properties.h"
#include "app/demo_data.h"
#include "demo_fixture.h"

namespace title::app::test {
namespace {

using rex::PPCContext;
using Pairs = std::vector<std::pair<std::string, std::string>>;

class CommandLineTest : public DemoTest {
 protected:
  // Captures the pairs handed to the option handler instead of acting on them.
  void CapturePairs() {
    Double(AppBaseHandleCommandLineParam, [this](PPCContext& ctx) -> uint64_t {
      pairs_.emplace_back(rex::stl::Read(GuestPtr<StlString>(U(ctx.r[4]))),
                          rex::stl::Read(GuestPtr<StlString>(U(ctx.r[5]))));
      return 0;
    });
  }
  void SetCommandLine(const std::string& line) {
    const uint32_t text = rex::crt::OperatorNew(static_cast<uint32_t>(line.size() + 1));
    std::memcpy(rex::GuestToHost(text), line.c_str(), line.size() + 1);
    Double(GetCommandLine, [text](PPCContext&) -> uint64_t { return text; });
  }
  void Option(const std::string& name, const std::string& value = "") {
    AppBaseHandleCommandLineParam(app_, Narrow(name), Narrow(value));
  }
  std::string Path() { return rex::stl::Read(GuestPtr<StlString>::FromHost(&app_->demoFilePath)); }
  void Touch(const std::string& name) { WriteHostFile(name, "x"); }

  Pairs pairs_;
};

TEST_F(CommandLineTest, OptionTextIsCutIntoNameValuePairs) {
  CapturePairs();
  struct Case {
    std::string text;
    Pairs pairs;
  } cases[] = {
      {"a=1 b=2", {{"a", "1"}, {"b", "2"}}},
      {"word", {{"word", ""}}},
      {"a=1  b=2", {{"a", "1"}, {"b", "2"}}},  // two blanks: nothing for the empty token
      {"\"x y\"=z", {{"x y", ""}}},            // the closing quote ends the token; =z has no name
      {"name=\"a b c\" k=v", {{"name", "a b c"}, {"k", "v"}}},
      {"a=b=c", {{"a", "bc"}}},                // an equals sign inside a value is dropped
      {"=v w", {}},  // a nameless value carries over: w joins the value, and no name ever comes
      {"\"open a=1 b=2", {{"open a", "1 b2"}}},  // an unbalanced quote makes the rest one token
      {"", {}},
      {" ", {}},
      {"last=", {{"last", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    pairs_.clear();
    AppBaseParseCommandLine(app_, Narrow(c.text));
    EXPECT_EQ(pairs_, c.pairs);
  }
}

TEST_F(CommandLineTest, ReadCommandLineDropsTheProgramName) {
  CapturePairs();
  struct Case {
    std::string line;
    Pairs pairs;
  } cases[] = {
      {"vesk.exe a=1 b=2", {{"a", "1"}, {"b", "2"}}},
      {"\"C:\\Program Files\\vesk.exe\" a=1", {{"a", "1"}}},
      {"vesk.exe", {}},
      {"\"C:\\Program Files\\vesk.exe a=1", {}},  // no closing quote: no option is read
      {"\"vesk.exe\"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    pairs_.clear();
    app_->commandLineRead = 0;
    SetCommandLine(c.line);
    AppBaseReadCommandLine(app_);
    EXPECT_EQ(pairs_, c.pairs);
    EXPECT_EQ(app_->commandLineRead, 1);
  }
}

TEST_F(CommandLineTest, ReadCommandLineIsTheVtableSlot) {
  SetCommandLine("vesk.exe NoKeepAlive OptionText=\"hello there\"");
  AppBaseVt::ReadCommandLine(app_);
  EXPECT_EQ(app_->keepAliveOff, 1);
  EXPECT_EQ(rex::stl::Read(GuestPtr<StlString>::FromHost(&app_->optionText)), "hello there");
}

TEST_F(CommandLineTest, OptionsSwitchTheDemoModeAndFlags) {
  struct Case {
    std::string name, value;
    uint8_t recording, playing;
    std::string path;  // "" when unchanged
  } cases[] = {
      {"RecordDemo", "", 1, 0, ""},
      {"PlayDemo", "", 0, 1, ""},
      {"DemoFile", "mine.dat", 0, 1, "demo:\\mine.dat"},  // mode flags stay
      {"DemoFile", "C:\\demos\\x.dat", 0, 1, "C:\\demos\\x.dat"},
      {"DemoFile", "save:\\x.dat", 0, 1, "save:\\x.dat"},
      {"DemoFile", "ab\\x.dat", 0, 1, "ab\\x.dat"},  // third character a backslash: kept
      {"RecordDemo", "", 1, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + "=" + c.value);
    const std::string before = Path();
    Option(c.name, c.value);
    EXPECT_EQ(app_->recordingDemo, c.recording);
    EXPECT_EQ(app_->playingDemo, c.playing);
    EXPECT_EQ(Path(), c.path.empty() ? before : c.path);
  }
  Option("NoKeepAlive");
  EXPECT_EQ(app_->keepAliveOff, 1);
  Option("OptionText", "free text");
  EXPECT_EQ(rex::stl::Read(GuestPtr<StlString>::FromHost(&app_->optionText)), "free text");
  // Option names are case-sensitive.
  ReplaceSlot(AppBaseVt::kErrorReportWide, "ErrorReport");
  EXPECT_THROW(Option("recorddemo"), AppFatalError);
}

TEST_F(CommandLineTest, TheDeliberateCrashOptionIsRefused) {
  Option("FaultTest", "1");
  EXPECT_TRUE(Logged("command-line option FaultTest refused"));
  EXPECT_EQ(app_->recordingDemo, 0);
  EXPECT_EQ(app_->playingDemo, 0);
}

TEST_F(CommandLineTest, AnUnknownOptionIsReportedAndEndsTheStart) {
  std::u16string shown;
  ReplaceSlot(AppBaseVt::kErrorReportWide, "ErrorReport", [&](PPCContext& ctx) -> uint64_t {
    shown = rex::stl::Read(GuestPtr<StlWString>(U(ctx.r[4])));
    return 0;
  });
  EXPECT_THROW(Option("Bogus", "1"), AppFatalError);
  EXPECT_EQ(shown, u"Unknown command-line option: Bogus");
  // The message text comes from the string property when there is one.
  AppBaseSetStringProperty(app_, Narrow(data::kUnknownOptionKey), [&] {
    GuestPtr<StlWString> w(rex::crt::OperatorNew(sizeof(StlWString)));
    rex::stl::Construct(w);
    rex::stl::Assign(w, u"Option inconnue : ");
    return w;
  }());
  EXPECT_THROW(Option("Other"), AppFatalError);
  EXPECT_EQ(shown, u"Option inconnue : Other");
}

// ---- Numbered demo files (prefix "title:\\demos\\d", names "title:\\demos\\demo<n>.dat")

TEST_F(CommandLineTest, RecordingNumberedKeepsTheNewestAndDeletesTheOldest) {
  std::filesystem::create_directories(root_ / "demos");
  for (const char* name : {"demos/demo2.dat", "demos/demo5.dat", "demos/demo9.dat", "demos/other.dat"}) Touch(name);
  Option("RecordNumberedDemo", "3");
  EXPECT_FALSE(std::filesystem::exists(root_ / "demos/demo2.dat"));
  EXPECT_TRUE(std::filesystem::exists(root_ / "demos/demo5.dat"));
  EXPECT_EQ(Path(), "title:\\demos\\demo10.dat");
  EXPECT_EQ(app_->recordingDemo, 1);
  EXPECT_EQ(app_->playingDemo, 0);
}

TEST_F(CommandLineTest, RecordingNumberedWithABadCountKeepsFive) {
  std::filesystem::create_directories(root_ / "demos");
  for (const std::string value : {"", "0", "-4", "many"}) {
    SCOPED_TRACE(value);
    for (int n = 1; n <= 4; ++n) Touch("demos/demo" + std::to_string(n) + ".dat");
    Option("RecordNumberedDemo", value);
    EXPECT_TRUE(std::filesystem::exists(root_ / "demos/demo1.dat"));  // four files: below five
    EXPECT_EQ(Path(), "title:\\demos\\demo5.dat");
  }
  Touch("demos/demo5.dat");
  Option("RecordNumberedDemo", "x");
  EXPECT_FALSE(std::filesystem::exists(root_ / "demos/demo1.dat"));  // five files: one goes
  EXPECT_TRUE(std::filesystem::exists(root_ / "demos/demo2.dat"));
}

TEST_F(CommandLineTest, NumberedDemosInAMissingOrEmptyFolderStartAtOne) {
  Option("RecordNumberedDemo", "2");
  EXPECT_EQ(Path(), "title:\\demos\\demo1.dat");
  std::filesystem::create_directories(root_ / "demos");
  EXPECT_EQ(AppBaseScanNumberedFiles(app_, Narrow("demos/d"), 1, 1), 0);
}

TEST_F(CommandLineTest, PlayingNumberedCountsBackFromTheNewest) {
  std::filesystem::create_directories(root_ / "demos");
  for (const char* name : {"demos/demo3.dat", "demos/demo7.dat"}) Touch(name);
  struct Case {
    std::string value;
    std::string path;
  } cases[] = {{"1", "title:\\demos\\demo7.dat"},
               {"", "title:\\demos\\demo7.dat"},
               {"2", "title:\\demos\\demo6.dat"},  // no such file: reading it fails later
               {"5", "title:\\demos\\demo3.dat"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Option("PlayNumberedDemo", c.value);
    EXPECT_EQ(Path(), c.path);
    EXPECT_EQ(app_->playingDemo, 1);
    EXPECT_EQ(app_->recordingDemo, 0);
  }
  EXPECT_TRUE(std::filesystem::exists(root_ / "demos/demo3.dat"));  // playing never deletes
}

}  // namespace
}  // namespace title::app::test
