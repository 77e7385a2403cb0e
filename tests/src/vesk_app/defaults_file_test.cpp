// The settings file that the first start copies into the user's folder (data/pc_defaults.toml), against
// the host settings as registered: it seeds each of the host's own settings with the default the code has.
#include <gtest/gtest.h>

#include <toml++/toml.h>

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "rex/cvar/cvar.h"

namespace vesk::test {
namespace {

// The category of the settings the file seeds: the host's user-facing settings, in a table of that name.
// The kit's settings and the diagnostics are not in it.
constexpr std::string_view kSeededCategory = "Vesk";

// A value of the file as the text a setting of the given type holds, or none when it is not a value of
// that type. A number without a fraction is a valid value of a floating-point setting too.
std::optional<std::string> TextAs(const toml::node& node, rex::cvar::FlagType type) {
  using rex::cvar::FlagType;
  switch (type) {
    case FlagType::kBool:
      if (auto v = node.value_exact<bool>()) return rex::cvar::FormatValue(*v);
      break;
    case FlagType::kInt32:
    case FlagType::kUint32:
      if (auto v = node.value_exact<int64_t>()) return std::to_string(*v);
      break;
    case FlagType::kDouble:
      if (node.is_number()) return rex::cvar::FormatValue(*node.value<double>());
      break;
    case FlagType::kString:
      if (auto v = node.value_exact<std::string>()) return *v;
      break;
  }
  return std::nullopt;
}

TEST(DefaultsFileTest, SeedsEveryHostSettingWithItsDefaultAndNothingElse) {
  toml::table file;
  try {
    file = toml::parse_file(VESK_PC_DEFAULTS);
  } catch (const toml::parse_error& e) {
    FAIL() << VESK_PC_DEFAULTS << ": " << e.description();
  }
  std::set<std::string, std::less<>> listed;
  for (const auto& [table_name, table_node] : file) {
    const toml::table* table = table_node.as_table();
    if (!table) {
      ADD_FAILURE() << table_name.str() << " stands outside the [" << kSeededCategory << "] table";
      continue;
    }
    for (const auto& [name, value] : *table) {
      SCOPED_TRACE(std::string(name.str()));
      const auto info = rex::cvar::Describe(name.str());
      if (!info) {
        ADD_FAILURE() << "names no setting";
        continue;
      }
      listed.insert(info->name);
      EXPECT_EQ(table_name.str(), info->category) << "listed under the table of another category";
      EXPECT_EQ(info->category, kSeededCategory) << "not one of the settings the file seeds";
      const std::optional<std::string> text = TextAs(value, info->type);
      ASSERT_TRUE(text.has_value()) << "the value is not of the setting's type";
      EXPECT_EQ(*text, info->default_value) << "differs from the setting's default";
    }
  }
  for (const rex::cvar::FlagInfo& info : rex::cvar::ListFlags()) {
    if (info.category == kSeededCategory) {
      EXPECT_TRUE(listed.contains(info.name)) << info.name << " is missing";
    }
  }
}

}  // namespace
}  // namespace vesk::test
