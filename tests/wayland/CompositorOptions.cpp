#include "CompositorOptions.h"

#include <charconv>
#include <cstdio>
#include <string_view>

namespace {

constexpr const char* kUsage =
    "usage: kelvara-test-compositor --socket NAME --output NAME:WxH+X+Y:GAMMASIZE... [--witness DIR]\n"
    "                               [--control FIFO] [--no-gamma-manager] [--old-versions]\n"
    "                               [--shown-name OUTPUT=NAME]...\n";

// Reads a decimal number that ends at `end` (or at the text's end when end is 0) and moves past both.
template <typename Number>
bool ReadNumber(std::string_view& text, char end, Number& value) {
  const auto [rest, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || rest == text.data()) {
    return false;
  }
  text.remove_prefix(static_cast<std::size_t>(rest - text.data()));
  if (end == 0) {
    return text.empty();
  }
  if (text.empty() || text.front() != end) {
    return false;
  }
  text.remove_prefix(1);
  return true;
}

std::optional<OutputSettings> ParseOutputSettings(std::string_view text) {
  OutputSettings settings;
  const auto colon = text.find(':');
  if (colon == 0 || colon == std::string_view::npos) {
    return std::nullopt;
  }
  settings.name = text.substr(0, colon);
  text.remove_prefix(colon + 1);
  if (!ReadNumber(text, 'x', settings.width) || !ReadNumber(text, '+', settings.height) ||
      !ReadNumber(text, '+', settings.x) ||
      !ReadNumber(text, ':', settings.y) || !ReadNumber(text, 0, settings.gammaSize) || settings.width <= 0 ||
      settings.height <= 0) {
    return std::nullopt;
  }
  return settings;
}

OutputSettings* Named(CompositorOptions& options, std::string_view name) {
  for (OutputSettings& settings : options.outputs) {
    if (settings.name == name) {
      return &settings;
    }
  }
  return nullptr;
}

// OUTPUT=NAME, of an output given before.
bool ReadShownName(CompositorOptions& options, std::string_view text) {
  const auto equals = text.find('=');
  OutputSettings* settings = equals == std::string_view::npos ? nullptr : Named(options, text.substr(0, equals));
  if (settings == nullptr || equals + 1 == text.size()) {
    return false;
  }
  settings->shownName = text.substr(equals + 1);
  return true;
}

}  // namespace

std::optional<CompositorOptions> ParseCompositorOptions(int argc, char** argv) {
  CompositorOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (option == "--no-gamma-manager") {
      options.gammaManager = false;
      continue;
    }
    if (option == "--old-versions") {
      options.oldVersions = true;
      continue;
    }
    if (i + 1 == argc) {
      std::fprintf(stderr, "kelvara-test-compositor: %s wants a value or is unknown\n%s", argv[i], kUsage);
      return std::nullopt;
    }
    const std::string_view value = argv[++i];
    if (option == "--socket") {
      options.socket = value;
    } else if (option == "--witness") {
      options.witnessFolder = value;
    } else if (option == "--control") {
      options.controlPath = value;
    } else if (option == "--output") {
      std::optional<OutputSettings> settings = ParseOutputSettings(value);
      if (!settings || Named(options, settings->name) != nullptr) {
        std::fprintf(stderr, "kelvara-test-compositor: bad or repeated output '%s'\n%s", argv[i], kUsage);
        return std::nullopt;
      }
      options.outputs.push_back(*settings);
    } else if (option == "--shown-name") {
      if (!ReadShownName(options, value)) {
        std::fprintf(stderr, "kelvara-test-compositor: bad --shown-name '%s' (OUTPUT=NAME, after the output)\n%s",
                     argv[i], kUsage);
        return std::nullopt;
      }
    } else {
      std::fprintf(stderr, "kelvara-test-compositor: unknown option %s\n%s", argv[i - 1], kUsage);
      return std::nullopt;
    }
  }
  if (options.socket.empty() || options.outputs.empty()) {
    std::fprintf(stderr, "kelvara-test-compositor: a socket and at least one output are needed\n%s", kUsage);
    return std::nullopt;
  }
  return options;
}
