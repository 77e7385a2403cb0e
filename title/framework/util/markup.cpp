#include "framework/util/markup.h"

#include <string>
#include <string_view>

#include "framework/util/util_data.h"
#include "rex/containers/frame_text.h"

namespace title::framework {

namespace {

struct Entity {
  std::string_view name;
  char character;
};
constexpr Entity kEntities[] = {{"lt", '<'},   {"amp", '&'},  {"gt", '>'},
                                {"quot", '"'}, {"apos", '\''}, {data::kSpaceEntityName, ' '},
                                {data::kLineFeedEntityName, '\n'}};

template <typename Text>
bool NameIs(const Text& text, size_t start, size_t end, std::string_view name) {
  if (end - start != name.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    if (static_cast<uint32_t>(text[start + i]) != static_cast<unsigned char>(name[i])) return false;
  }
  return true;
}

template <typename Text>
Text Decode(const Text& text) {
  Text result;
  for (size_t i = 0; i < text.size(); ++i) {
    auto c = text[i];
    if (c == '&') {
      const size_t end = text.find(static_cast<typename Text::value_type>(';'), i);
      if (end != Text::npos) {
        const size_t start = i + 1;
        i = end;
        for (const Entity& entity : kEntities) {
          if (NameIs(text, start, end, entity.name)) {
            c = static_cast<typename Text::value_type>(entity.character);
            break;
          }
        }
      }
    }
    result.push_back(c);
  }
  return result;
}

template <typename Text>
void AppendAscii(Text& out, std::string_view text) {
  for (char c : text) out.push_back(static_cast<typename Text::value_type>(c));
}

template <typename Text>
Text Encode(const Text& text) {
  Text result;
  bool previous_space = false;
  for (auto c : text) {
    if (c == ' ') {
      if (previous_space) {
        AppendAscii(result, data::kNonBreakingSpaceText);
      } else {
        result.push_back(c);
      }
      previous_space = true;
      continue;
    }
    previous_space = false;
    switch (c) {
      case '\n': AppendAscii(result, data::kLineBreakText); break;
      case '"': AppendAscii(result, "&quot;"); break;
      case '&': AppendAscii(result, "&amp;"); break;
      case '\'': AppendAscii(result, "&apos;"); break;
      case '<': AppendAscii(result, "&lt;"); break;
      case '>': AppendAscii(result, "&gt;"); break;
      default: result.push_back(c); break;
    }
  }
  return result;
}

}  // namespace

StlString DecodeXmlEntitiesBody(GuestPtr<StlString> text) { return rex::stl::StringValue(Decode(rex::stl::Read(text))); }
TITLE_ENTRY(DecodeXmlEntities);
StlWString DecodeXmlEntitiesWBody(GuestPtr<StlWString> text) {
  return rex::stl::WideStringValue(Decode(rex::stl::Read(text)));
}
TITLE_ENTRY(DecodeXmlEntitiesW);
StlString EncodeXmlEntitiesBody(GuestPtr<StlString> text) { return rex::stl::StringValue(Encode(rex::stl::Read(text))); }
TITLE_ENTRY(EncodeXmlEntities);
StlWString EncodeXmlEntitiesWBody(GuestPtr<StlWString> text) {
  return rex::stl::WideStringValue(Encode(rex::stl::Read(text)));
}
TITLE_ENTRY(EncodeXmlEntitiesW);

StlString ExpandPercentKeysBody(GuestPtr<StlString> text, GuestPtr<PlaceholderMap> values) {
  std::string result = rex::stl::Read(text);
  uint32_t replacements = 0;
  for (size_t open = result.find('%'); open != std::string::npos; open = result.find('%')) {
    const size_t close = result.find('%', open + 1);
    if (close == std::string::npos) break;
    if (replacements++ == data::kMaxPlaceholderReplacements) break;
    const std::string key = result.substr(open + 1, close - open - 1);
    std::string value;
    if (auto found = values->Find(key)) value = rex::stl::Read(found.value());
    result.replace(open, close - open + 1, value);
  }
  return rex::stl::StringValue(result);
}
TITLE_ENTRY(ExpandPercentKeys);

}  // namespace title::framework
