#include "import_dialog/import_data.h"

#include <toml++/toml.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>

#include <fmt/format.h>

namespace vesk {
namespace {

[[noreturn]] void Damaged(const std::string& source, std::string_view what) {
  throw RequiredFilesError(fmt::format("The list of game files {} is damaged: {}", source, what));
}

// The digest in lowercase, or none when it is not 64 hexadecimal digits.
std::optional<std::string> NormaliseDigest(std::string_view text) {
  if (text.size() != 64) return std::nullopt;
  std::string digest;
  for (char c : text) {
    if (c >= '0' && c <= '9') digest.push_back(c);
    else if (c >= 'a' && c <= 'f') digest.push_back(c);
    else if (c >= 'A' && c <= 'F') digest.push_back(static_cast<char>(c - 'A' + 'a'));
    else return std::nullopt;
  }
  return digest;
}

}  // namespace

RequiredFileTable ParseRequiredFiles(std::string_view text, const std::string& source) {
  toml::table table;
  try {
    table = toml::parse(text, source);
  } catch (const toml::parse_error& e) {
    Damaged(source, fmt::format("{} (line {}, column {})", e.description(), e.source().begin.line,
                                e.source().begin.column));
  }
  for (const auto& [key, node] : table) {
    if (key.str() != "file") Damaged(source, fmt::format("unknown key \"{}\"", key.str()));
  }
  const toml::array* rows = table["file"].as_array();
  if (rows == nullptr || !rows->is_array_of_tables() || rows->size() != kRequiredFileNames.size()) {
    Damaged(source, "it must hold three [[file]] tables, for default.xex, main.pak and en.pak");
  }
  RequiredFileTable required;
  std::array<bool, kRequiredFileNames.size()> listed{};
  for (const toml::node& node : *rows) {
    const toml::table& row = *node.as_table();
    const std::optional<std::string> name = row["name"].value_exact<std::string>();
    if (!name) Damaged(source, "a [[file]] table has no name");
    std::size_t index = 0;
    while (index < kRequiredFileNames.size() && kRequiredFileNames[index] != *name) ++index;
    if (index == kRequiredFileNames.size())
      Damaged(source, fmt::format("\"{}\" is not one of default.xex, main.pak and en.pak", *name));
    if (listed[index]) Damaged(source, fmt::format("{} is listed twice", *name));
    listed[index] = true;
    required[index].name = *name;
    for (const auto& [key, value] : row) {
      if (key.str() == "name") continue;
      if (key.str() != "sha256")
        Damaged(source, fmt::format("unknown key \"{}\" for {}", key.str(), *name));
      const std::optional<std::string> digest = value.value_exact<std::string>();
      std::optional<std::string> normal = digest ? NormaliseDigest(*digest) : std::nullopt;
      if (!normal)
        Damaged(source, fmt::format("the sha256 of {} must be 64 hexadecimal digits", *name));
      required[index].sha256 = std::move(*normal);
    }
  }
  return required;
}

RequiredFileTable LoadRequiredFiles(const std::filesystem::path& path) {
  const auto unreadable = [&path](std::string_view reason) {
    return RequiredFilesError(
        fmt::format("Cannot read the list of game files {}: {}", path.string(), reason));
  };
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open()) throw unreadable(std::strerror(errno));
  std::string text;
  try {
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } catch (const std::exception& error) {  // the stream buffer throws on a failed read
    throw unreadable(error.what());
  }
  if (in.bad()) throw unreadable("read failed");
  return ParseRequiredFiles(text, path.string());
}

}  // namespace vesk
