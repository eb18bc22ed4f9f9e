// The command line of kelvara-test-compositor.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// One test output as the command line gives it: NAME:WxH+X+Y:GAMMASIZE.
struct OutputSettings {
  std::string name;
  int width = 0;
  int height = 0;
  int x = 0;
  int y = 0;
  std::size_t gammaSize = 0;
  std::string shownName;  // the name its clients are told; empty: its own
};

struct CompositorOptions {
  std::string socket;
  std::vector<OutputSettings> outputs;
  std::string witnessFolder;  // empty: no witness files
  std::string controlPath;    // empty: no command FIFO
  bool gammaManager = true;
  bool oldVersions = false;  // wl_output at version 3 (no name) and xdg-output at 2
};

// The options, or nothing after saying on stderr what is wrong.
std::optional<CompositorOptions> ParseCompositorOptions(int argc, char** argv);
