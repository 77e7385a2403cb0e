// The application's functions and data that other code reaches at fixed guest addresses: each address is
// written here as the callers use it, not taken from the declarations.
#include <cstdint>

#include "app/app_demo.h"
#include "app/app_files.h"
#include "app/app_images.h"
#include "app/app_properties.h"
#include "app/app_user_pads_locale_log.h"
#include "app_test.h"
#include "rex/function_table.h"

namespace title::app::test {
namespace {

using rex::Load;

struct FixedFunction {
  uint32_t address;      // where callers reach it
  uint32_t declared;     // where the declaration puts it
  rex::GuestFunc entry;  // its own register entry
  const char* name;
};
#define FIXED(ADDRESS, FUNCTION) FixedFunction{ADDRESS, FUNCTION.address(), FUNCTION.entry(), FUNCTION.name()}

// The table as the program starts with it (the application fixture stands doubles in for some of these).
using FixedAddressTableTest = rex::test::GuestTest;
using FixedAddressTest = AppTest;

TEST_F(FixedAddressTableTest, EachFunctionIsReachedThroughTheTableAtItsAddress) {
  const FixedFunction functions[] = {
      FIXED(0x82474C10, FileLayerClose),
      FIXED(0x82474C60, FileLayerSeek),
      FIXED(0x82474E00, AppBaseResetFrameTimer),
      FIXED(0x82474E88, AppBaseNewDialog),
      FIXED(0x824750A8, AppBaseExternalOpenFailed),  // clears the byte at +1160
      FIXED(0x824753B0, AppBaseApplyFocusState),     // the input focus check
      FIXED(0x82475670, AppBasePlayDemoRecords),     // the queued input events, pointer at +1612/+1616
      FIXED(0x82475EB0, AppBaseSetClipboard),
      FIXED(0x82475EB8, AppBaseSetCursor),
      FIXED(0x82476958, AppBaseExtractImageRegion),
      FIXED(0x82477730, AppBaseSetMusicVolume),
      FIXED(0x82477778, AppBaseSetSfxVolume),
      FIXED(0x82477828, AppBaseIsGpuRendering),
      FIXED(0x82477958, AppBaseSuspendDevice),
      FIXED(0x82477C88, AppBasePadButtonDown),
      FIXED(0x82477CA0, AppBasePadButtonUp),
      FIXED(0x82477CB8, AppBasePadAxisEvent),
      FIXED(0x82478410, AppBaseCopyImage),
      FIXED(0x82478578, AppBaseEraseFile),
      FIXED(0x82479450, AppBaseKillAllDialogs),
      FIXED(0x824797C0, AppBaseGetDialog),
      FIXED(0x8247A5E0, AppBaseGetStringPropertyDefault),
      FIXED(0x8247A740, FileLayerOpen),
      FIXED(0x8247AC00, AppBaseKillDialog),
      FIXED(0x8247C360, AppBaseDrawFrame),  // the update-and-draw step
      FIXED(0x8247D790, AppBaseGetClipboard),
      FIXED(0x8247DE10, AppBaseLoadJpegTexture),  // takes its alpha from a GIF or PNG companion
      FIXED(0x8247E638, AppBaseLoadGifTexture),   // the 8-bit texture
      FIXED(0x8247FBE8, AppBaseAddDialogWithId),
      FIXED(0x8247FFC0, AppBaseUpdateFrames),  // polls the notifications, steps the widget manager
      FIXED(0x82480430, AppBaseLoadPackedTexture),
  };
  for (const FixedFunction& f : functions) {
    SCOPED_TRACE(f.name);
    EXPECT_EQ(f.declared, f.address);
    EXPECT_EQ(rex::FunctionTable::Get().Lookup(f.address), f.entry);
  }
}

TEST_F(FixedAddressTest, ACallAtTheAddressRunsTheFunction) {
  app_->externalOpenPending = 1;
  ctx_.r[3] = app_.address();
  rex::CallGuest(0x824750A8, ctx_, base_);
  EXPECT_EQ(app_->externalOpenPending, 0);
}

TEST_F(FixedAddressTest, ConstructionStoresTheSystemLocaleAndLanguageCallsAtTheirOffsets) {
  Double(0x826163F0, "locale call", [](rex::PPCContext&) -> uint64_t { return 7; });
  Double(0x826161F0, "language call", [](rex::PPCContext&) -> uint64_t { return 9; });
  const uint32_t app = NewApp().address();
  EXPECT_EQ(Load<int32_t>(app + 2052), 7);
  EXPECT_EQ(Load<int32_t>(app + 2056), 9);
}

TEST_F(FixedAddressTest, TheDigitSeparatorPointerAndItsTextsLieWhereTheFormattingReadsThem) {
  constexpr uint32_t kSeparatorPointer = 0x827D276C;
  constexpr uint32_t kSeparatorTexts = 0x8205EA14;
  InitDigitSeparatorAndLog();
  const char16_t expected[] = {u'.', u'.', u' ', u'\''};
  for (int32_t locale = 3; locale <= 6; ++locale) {
    SCOPED_TRACE(locale);
    app_->locale = locale;
    AppBaseApplyLocaleSeparator(app_);
    const uint32_t text = Load<uint32_t>(kSeparatorPointer);
    EXPECT_EQ(text, kSeparatorTexts + 4 * static_cast<uint32_t>(locale - 3));
    EXPECT_EQ(Load<uint16_t>(text), expected[locale - 3]);
    EXPECT_EQ(Load<uint16_t>(text + 2), 0);
  }
}

}  // namespace
}  // namespace title::app::test
