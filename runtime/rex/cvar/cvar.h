// Configuration variables: named, typed settings registered at static initialisation by the module
// that owns them, set from the command line (--name=value), the environment (REX_<NAME>), the
// configuration file and at run time by name, and read by name anywhere.
//
// Precedence: a value given on the command line beats one from the environment, which beats one from
// the configuration file, which beats the default. Run-time writes by name always apply.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace rex::cvar {

enum class FlagType { kBool, kInt32, kUint32, kDouble, kString };

// Whether a change takes effect at once or only on the next start (shown by the settings overlay).
enum class Lifecycle { kHotReload, kRequiresRestart };

// Where the current value came from; a lower source never overrides a higher one.
enum class Source { kDefault = 0, kConfigFile = 1, kEnvironment = 2, kCommandLine = 3, kRuntime = 4 };

struct FlagEntry {
  std::string name;
  FlagType type = FlagType::kString;
  std::string category;
  std::string help;
  Lifecycle lifecycle = Lifecycle::kHotReload;
  // Parses a text into the storage; false (storage unchanged) when the text is not a valid value.
  std::function<bool(std::string_view)> parse;
  // The current value as text.
  std::function<std::string()> get;
  // Called after the value changed (outside the registry's lock); may be empty.
  std::function<void()> on_change;
  std::string default_value;
  std::vector<std::string> allowed;
  std::optional<double> min;
  std::optional<double> max;
};

// What the registry tells about a setting.
struct FlagInfo {
  std::string name;
  FlagType type;
  std::string category;
  std::string help;
  Lifecycle lifecycle;
  std::string default_value;
  std::string value;
  std::vector<std::string> allowed;
  std::optional<double> min;
  std::optional<double> max;
  Source source;
};

// Registers a setting and writes its default into the storage. False when the name is empty, already
// registered, or the accessors are missing.
bool RegisterFlag(FlagEntry entry);
void UnregisterFlag(std::string_view name);
bool SetAllowedValues(std::string_view name, std::vector<std::string> allowed);
// Numeric settings only; the current value is brought into the range.
bool SetRange(std::string_view name, double min, double max);

// Every mistake in a value from outside is a warning that says where the value came from and what
// was done: an unknown name (ignored), a value that does not read as the setting's type (the setting
// keeps its value), a text outside the allowed values (with the accepted ones), a number outside the
// range (with the number given and the one used).
//
// Consumes the arguments that start with "--": --name=value, --name value, and a bare --name for a
// boolean (which takes a following "true" or "false" as its value). An unknown name is warned about
// and dropped. Returns the remaining arguments in order, argv[0] included.
std::vector<std::string> Init(const std::vector<std::string>& args);
std::vector<std::string> Init(int argc, char** argv);
// Reads REX_<NAME> (the name in upper case) for every registered setting.
void ApplyEnvironment();
// Loads a TOML file: keys at the top level or inside one table (by category) name settings; an
// unknown key is warned about by name and its line. A file that cannot be read or parsed changes no
// setting: false, with a warning (for a syntax error, with its line and column).
bool LoadConfig(const std::filesystem::path& path);

// Sets a setting from a text at run time. False when the name is unknown or the value invalid.
bool SetFlagByName(std::string_view name, std::string_view value);
// The current value as text, or none for a name that is not registered.
std::optional<std::string> GetFlagText(std::string_view name);
std::optional<FlagInfo> Describe(std::string_view name);
std::vector<FlagInfo> ListFlags();

namespace detail {
std::optional<bool> ParseBool(std::string_view text);
std::optional<int64_t> ParseInteger(std::string_view text);
std::optional<double> ParseDouble(std::string_view text);
std::string FormatDouble(double value);
}  // namespace detail

// Reads a registered setting by name: bool, int32_t, uint32_t, double or std::string. None when the
// name is not registered or its value does not read as T.
template <typename T>
std::optional<T> Query(std::string_view name) {
  auto text = GetFlagText(name);
  if (!text) return std::nullopt;
  if constexpr (std::is_same_v<T, std::string>) {
    return *text;
  } else if constexpr (std::is_same_v<T, bool>) {
    return detail::ParseBool(*text);
  } else if constexpr (std::is_floating_point_v<T>) {
    auto v = detail::ParseDouble(*text);
    if (!v) return std::nullopt;
    return static_cast<T>(*v);
  } else {
    static_assert(std::is_integral_v<T>);
    auto v = detail::ParseInteger(*text);
    if (!v) return std::nullopt;
    return static_cast<T>(*v);
  }
}

// Holds a registered name; unregisters it when destroyed. Keeps no name when registration failed.
class FlagRegistrar {
 public:
  explicit FlagRegistrar(FlagEntry entry);
  ~FlagRegistrar();
  FlagRegistrar(const FlagRegistrar&) = delete;
  FlagRegistrar& operator=(const FlagRegistrar&) = delete;

  FlagRegistrar& allowed(std::vector<std::string> values);
  FlagRegistrar& range(double min, double max);
  const std::string& name() const { return name_; }

 private:
  std::string name_;
};

template <typename T>
constexpr FlagType FlagTypeOf() {
  if constexpr (std::is_same_v<T, bool>) return FlagType::kBool;
  else if constexpr (std::is_same_v<T, int32_t>) return FlagType::kInt32;
  else if constexpr (std::is_same_v<T, uint32_t>) return FlagType::kUint32;
  else if constexpr (std::is_same_v<T, double>) return FlagType::kDouble;
  else return FlagType::kString;
}

// A value as the text that settings hold: "true"/"false", decimal numbers, or the text itself.
template <typename T>
std::string FormatValue(const T& value) {
  if constexpr (std::is_same_v<T, std::string>) return value;
  else if constexpr (std::is_same_v<T, bool>) return value ? "true" : "false";
  else if constexpr (std::is_same_v<T, double>) return detail::FormatDouble(value);
  else return std::to_string(value);
}

// Builds the definition of a setting over storage that the caller owns. The storage is only touched
// under the registry's lock; read it through Query, or through Var below.
template <typename T>
FlagEntry MakeEntry(T* storage, std::string name, T default_value, std::string category, std::string help,
                    Lifecycle lifecycle = Lifecycle::kHotReload) {
  static_assert(std::is_same_v<T, bool> || std::is_same_v<T, int32_t> || std::is_same_v<T, uint32_t> ||
                std::is_same_v<T, double> || std::is_same_v<T, std::string>);
  FlagEntry e;
  e.name = std::move(name);
  e.type = FlagTypeOf<T>();
  e.category = std::move(category);
  e.help = std::move(help);
  e.lifecycle = lifecycle;
  e.parse = [storage](std::string_view text) -> bool {
    if constexpr (std::is_same_v<T, std::string>) {
      *storage = std::string(text);
      return true;
    } else if constexpr (std::is_same_v<T, bool>) {
      auto v = detail::ParseBool(text);
      if (v) *storage = *v;
      return v.has_value();
    } else if constexpr (std::is_same_v<T, double>) {
      auto v = detail::ParseDouble(text);
      if (v) *storage = *v;
      return v.has_value();
    } else {
      auto v = detail::ParseInteger(text);
      if (!v || *v < int64_t(std::numeric_limits<T>::min()) || *v > int64_t(std::numeric_limits<T>::max())) {
        return false;
      }
      *storage = static_cast<T>(*v);
      return true;
    }
  };
  e.get = [storage]() -> std::string { return FormatValue<T>(*storage); };
  e.default_value = FormatValue<T>(default_value);
  return e;
}

// A setting with its own storage, for a module's static initialisation. The module that owns the
// setting defines the variable; every other reader uses the same variable (declared extern in a
// header), so the name and the default are written once.
template <typename T>
class Var {
 public:
  Var(std::string name, T default_value, std::string category, std::string help,
      Lifecycle lifecycle = Lifecycle::kHotReload)
      : storage_(default_value),
        registrar_(WithChangeHook(MakeEntry<T>(&storage_, std::move(name), default_value, std::move(category),
                                               std::move(help), lifecycle))),
        default_(default_value) {}
  Var& allowed(std::vector<std::string> values) {
    registrar_.allowed(std::move(values));
    return *this;
  }
  Var& range(double min, double max) {
    registrar_.range(min, max);
    return *this;
  }
  // Called after every change of the value (outside the registry's lock). Set it during static
  // initialisation, before anything can change the setting.
  Var& on_change(std::function<void()> callback) {
    on_change_ = std::move(callback);
    return *this;
  }
  // The current value (the default when registration was refused).
  T Get() const {
    if (registrar_.name().empty()) return default_;
    return Query<T>(registrar_.name()).value_or(default_);
  }
  // Sets the value at run time, as SetFlagByName does; false when it is refused (registration was
  // refused, or the value is outside the allowed values).
  bool Set(const T& value) {
    if (registrar_.name().empty()) return false;
    return SetFlagByName(registrar_.name(), FormatValue<T>(value));
  }
  const std::string& name() const { return registrar_.name(); }

 private:
  FlagEntry WithChangeHook(FlagEntry entry) {
    entry.on_change = [this] {
      if (on_change_) on_change_();
    };
    return entry;
  }

  T storage_;
  std::function<void()> on_change_;
  FlagRegistrar registrar_;
  T default_;
};

}  // namespace rex::cvar
