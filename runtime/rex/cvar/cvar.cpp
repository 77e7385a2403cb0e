#include "rex/cvar/cvar.h"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <toml++/toml.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "rex/log.h"

namespace rex::cvar {
namespace {

struct Flag {
  FlagEntry entry;
  Source source = Source::kDefault;
};

struct Registry {
  std::mutex mutex;
  std::map<std::string, Flag, std::less<>> flags;
};

Registry& GetRegistry() {
  static Registry* registry = new Registry();  // outlives every static registrar
  return *registry;
}

bool IsNumeric(FlagType type) {
  return type == FlagType::kInt32 || type == FlagType::kUint32 || type == FlagType::kDouble;
}

std::string RangeText(const FlagEntry& e) {
  return fmt::format("{} to {}", detail::FormatDouble(e.min.value_or(-HUGE_VAL)),
                     detail::FormatDouble(e.max.value_or(HUGE_VAL)));
}

// What a setting accepts, for messages.
std::string ExpectedText(const FlagEntry& e) {
  std::string range = (e.min || e.max) ? " from " + RangeText(e) : "";
  switch (e.type) {
    case FlagType::kBool: return "true or false";
    case FlagType::kInt32: return "a whole number" + range;
    case FlagType::kUint32: return "a whole number" + (range.empty() ? std::string(" from 0") : range);
    case FlagType::kDouble: return "a number" + range;
    case FlagType::kString: break;
  }
  return "a text";
}

// Clamps a numeric text into the flag's range; returns the text unchanged when there is no range.
// None for "nan", which no range holds.
std::optional<std::string> ClampToRange(const FlagEntry& e, std::string_view text) {
  if (!IsNumeric(e.type) || (!e.min && !e.max)) return std::string(text);
  auto v = detail::ParseDouble(text);
  if (!v) return std::string(text);
  if (std::isnan(*v)) return std::nullopt;
  double clamped = *v;
  if (e.min && clamped < *e.min) clamped = *e.min;
  if (e.max && clamped > *e.max) clamped = *e.max;
  if (clamped == *v) return std::string(text);
  if (e.type == FlagType::kDouble) return detail::FormatDouble(clamped);
  return std::to_string(static_cast<int64_t>(clamped));
}

// Sets a flag under the lock. Returns whether the value was accepted; `changed` tells whether it differs.
// A refused or clamped value is reported with `origin` (where the text came from).
bool SetLocked(Flag& flag, std::string_view text, Source source, std::string_view origin, bool& changed) {
  changed = false;
  if (source < flag.source && source != Source::kRuntime) return true;  // a stronger source set it
  const FlagEntry& e = flag.entry;
  if (!e.allowed.empty() && std::find(e.allowed.begin(), e.allowed.end(), text) == e.allowed.end()) {
    RuntimeLog().warn("{}: {} does not accept '{}'; accepted values: {}. It stays {}.", origin, e.name, text,
                      fmt::join(e.allowed, ", "), e.get());
    return false;
  }
  std::optional<std::string> clamped = ClampToRange(e, text);
  std::string value = clamped.value_or(std::string(text));
  std::string before = e.get();
  if (!clamped || !e.parse(value)) {
    RuntimeLog().warn("{}: '{}' is not a valid value for {} ({}). It stays {}.", origin, text, e.name,
                      ExpectedText(e), before);
    return false;
  }
  if (value != text) {
    RuntimeLog().warn("{}: {} = {} is outside its range {}; {} is used.", origin, e.name, text, RangeText(e),
                      value);
  }
  if (source != Source::kRuntime) flag.source = source;
  changed = e.get() != before;
  return true;
}

bool Set(std::string_view name, std::string_view text, Source source, std::string_view origin) {
  std::function<void()> notify;
  bool ok = false;
  {
    Registry& r = GetRegistry();
    std::lock_guard lock(r.mutex);
    auto it = r.flags.find(name);
    if (it == r.flags.end()) return false;
    bool changed = false;
    ok = SetLocked(it->second, text, source, origin, changed);
    if (changed) notify = it->second.entry.on_change;
  }
  if (notify) notify();
  return ok;
}

// A text for one log line: control characters (a parser may quote the line break it stopped at) are
// written as escapes.
std::string OneLine(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else if (static_cast<unsigned char>(c) < 0x20) out += fmt::format("\\x{:02X}", static_cast<unsigned char>(c));
    else out += c;
  }
  return out;
}

std::optional<FlagType> TypeOf(std::string_view name) {
  Registry& r = GetRegistry();
  std::lock_guard lock(r.mutex);
  if (auto it = r.flags.find(name); it != r.flags.end()) return it->second.entry.type;
  return std::nullopt;
}

FlagInfo InfoOf(const Flag& f) {
  const FlagEntry& e = f.entry;
  return FlagInfo{e.name, e.type, e.category, e.help, e.lifecycle, e.default_value, e.get(), e.allowed,
                  e.min,  e.max,  f.source};
}

}  // namespace

namespace detail {

std::optional<bool> ParseBool(std::string_view text) {
  if (text == "true") return true;
  if (text == "false") return false;
  return std::nullopt;
}

std::optional<int64_t> ParseInteger(std::string_view text) {
  int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

std::optional<double> ParseDouble(std::string_view text) {
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

std::string FormatDouble(double value) {
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof(buffer), value);
  return ec == std::errc() ? std::string(buffer, end) : std::string("0");
}

}  // namespace detail

bool RegisterFlag(FlagEntry entry) {
  if (entry.name.empty() || !entry.parse || !entry.get) return false;
  Registry& r = GetRegistry();
  std::lock_guard lock(r.mutex);
  if (r.flags.count(entry.name)) return false;
  entry.parse(entry.default_value);
  std::string name = entry.name;
  r.flags.emplace(std::move(name), Flag{std::move(entry), Source::kDefault});
  return true;
}

void UnregisterFlag(std::string_view name) {
  Registry& r = GetRegistry();
  std::lock_guard lock(r.mutex);
  if (auto it = r.flags.find(name); it != r.flags.end()) r.flags.erase(it);
}

bool SetAllowedValues(std::string_view name, std::vector<std::string> allowed) {
  Registry& r = GetRegistry();
  std::lock_guard lock(r.mutex);
  auto it = r.flags.find(name);
  if (it == r.flags.end() || it->second.entry.type != FlagType::kString) return false;
  it->second.entry.allowed = std::move(allowed);
  return true;
}

bool SetRange(std::string_view name, double min, double max) {
  Registry& r = GetRegistry();
  std::lock_guard lock(r.mutex);
  auto it = r.flags.find(name);
  if (it == r.flags.end() || !IsNumeric(it->second.entry.type) || min > max) return false;
  FlagEntry& e = it->second.entry;
  e.min = min;
  e.max = max;
  e.parse(ClampToRange(e, e.get()).value_or(detail::FormatDouble(min)));
  return true;
}

std::vector<std::string> Init(const std::vector<std::string>& args) {
  constexpr std::string_view kOrigin = "Command line";
  std::vector<std::string> rest;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (i == 0 || arg.rfind("--", 0) != 0 || arg.size() == 2) {
      rest.push_back(arg);
      continue;
    }
    std::string_view body = std::string_view(arg).substr(2);
    size_t eq = body.find('=');
    std::string_view name = body.substr(0, eq);
    std::optional<FlagType> type = TypeOf(name);
    if (!type) {
      RuntimeLog().warn("{}: unknown setting '{}' (--{} is ignored)", kOrigin, name, name);
      continue;
    }
    if (eq != std::string_view::npos) {
      Set(name, body.substr(eq + 1), Source::kCommandLine, kOrigin);
      continue;
    }
    // The value may follow as the next argument: --name value. A bare boolean means true; it takes the
    // next argument only when that is true or false.
    const bool has_next = i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0;
    if (*type == FlagType::kBool) {
      if (has_next && detail::ParseBool(args[i + 1])) {
        Set(name, args[++i], Source::kCommandLine, kOrigin);
      } else {
        Set(name, "true", Source::kCommandLine, kOrigin);
      }
    } else if (has_next) {
      Set(name, args[++i], Source::kCommandLine, kOrigin);
    } else {
      RuntimeLog().warn("{}: --{} needs a value (--{}=value or --{} value); it is ignored", kOrigin, name, name,
                        name);
    }
  }
  return rest;
}

std::vector<std::string> Init(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
  return Init(args);
}

void ApplyEnvironment() {
  std::vector<std::string> names;
  {
    Registry& r = GetRegistry();
    std::lock_guard lock(r.mutex);
    for (auto& [name, flag] : r.flags) names.push_back(name);
  }
  for (const std::string& name : names) {
    std::string variable = "REX_";
    for (char c : name) variable += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (const char* value = std::getenv(variable.c_str())) {
      Set(name, value, Source::kEnvironment, "Environment variable " + variable);
    }
  }
}

bool LoadConfig(const std::filesystem::path& path) {
  std::string text;
  {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    if (in) buffer << in.rdbuf();
    if (!in || in.bad()) {
      RuntimeLog().warn("Cannot read configuration file {}: {}", path.string(), std::strerror(errno));
      return false;
    }
    text = std::move(buffer).str();
  }
  toml::table table;
  try {
    table = toml::parse(text, path.string());
  } catch (const toml::parse_error& e) {
    RuntimeLog().warn("Configuration file {}, line {}, column {}: {}. The whole file was ignored; no setting was "
                      "read from it.",
                      path.string(), e.source().begin.line, e.source().begin.column, OneLine(e.description()));
    return false;
  }
  auto apply = [&path](std::string_view key, const toml::node& node) {
    const std::string origin = fmt::format("{} line {}", path.string(), node.source().begin.line);
    if (!TypeOf(key)) {
      RuntimeLog().warn("{}: unknown setting '{}' (ignored)", origin, key);
      return;
    }
    std::string value;
    if (auto v = node.value_exact<bool>()) value = *v ? "true" : "false";
    else if (auto i = node.value_exact<int64_t>()) value = std::to_string(*i);
    else if (auto d = node.value_exact<double>()) value = detail::FormatDouble(*d);
    else if (auto s = node.value_exact<std::string>()) value = *s;
    else {
      RuntimeLog().warn("{}: {} takes one value (true or false, a number or a text in quotes); it is ignored", origin,
                        key);
      return;
    }
    Set(key, value, Source::kConfigFile, origin);
  };
  // The table holds its keys sorted by name: apply (and report) them in the file's order.
  std::vector<std::pair<std::string_view, const toml::node*>> entries;
  for (auto& [key, node] : table) {
    if (auto* section = node.as_table()) {
      for (auto& [inner_key, inner] : *section) entries.emplace_back(inner_key.str(), &inner);
    } else {
      entries.emplace_back(key.str(), &node);
    }
  }
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    const toml::source_position pa = a.second->source().begin, pb = b.second->source().begin;
    return pa.line != pb.line ? pa.line < pb.line : pa.column < pb.column;
  });
  for (const auto& [key, node] : entries) apply(key, *node);
  return true;
}

bool SetFlagByName(std::string_view name, std::string_view value) {
  return Set(name, value, Source::kRuntime, "Setting");
}

std::optional<std::string> GetFlagText(std::string_view name) {
  Registry& r = GetRegistry();
  std::lock_guard lock(r.mutex);
  auto it = r.flags.find(name);
  if (it == r.flags.end()) return std::nullopt;
  return it->second.entry.get();
}

std::optional<FlagInfo> Describe(std::string_view name) {
  Registry& r = GetRegistry();
  std::lock_guard lock(r.mutex);
  auto it = r.flags.find(name);
  if (it == r.flags.end()) return std::nullopt;
  return InfoOf(it->second);
}

std::vector<FlagInfo> ListFlags() {
  Registry& r = GetRegistry();
  std::lock_guard lock(r.mutex);
  std::vector<FlagInfo> out;
  for (auto& [name, flag] : r.flags) out.push_back(InfoOf(flag));
  return out;
}

FlagRegistrar::FlagRegistrar(FlagEntry entry) {
  std::string name = entry.name;
  if (RegisterFlag(std::move(entry))) name_ = std::move(name);
}

FlagRegistrar::~FlagRegistrar() {
  if (!name_.empty()) UnregisterFlag(name_);
  name_.clear();
}

FlagRegistrar& FlagRegistrar::allowed(std::vector<std::string> values) {
  if (!name_.empty()) SetAllowedValues(name_, std::move(values));
  return *this;
}

FlagRegistrar& FlagRegistrar::range(double min, double max) {
  if (!name_.empty()) SetRange(name_, min, max);
  return *this;
}

}  // namespace rex::cvar
