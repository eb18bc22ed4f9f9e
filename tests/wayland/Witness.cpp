#include "Witness.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <utility>

Witness::Witness(std::string folder) : folder_(std::move(folder)) {}

// Written beside and renamed, so that a reader never sees half a table.
void Witness::Table(const std::string& output, const std::uint16_t* table, std::size_t size) {
  if (folder_.empty()) {
    return;
  }
  const std::string path = folder_ + "/" + output + ".gamma";
  const std::string temporary = path + ".new";
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(table), static_cast<std::streamsize>(3 * size * sizeof *table));
    if (!file.flush()) {
      std::fprintf(stderr, "kelvara-test-compositor: cannot write %s\n", temporary.c_str());
      return;
    }
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::fprintf(stderr, "kelvara-test-compositor: cannot rename %s: %s\n", temporary.c_str(), std::strerror(errno));
  }
}

void Witness::NoTable(const std::string& output) {
  if (folder_.empty()) {
    return;
  }
  const std::string path = folder_ + "/" + output + ".gamma";
  if (std::remove(path.c_str()) != 0 && errno != ENOENT) {
    std::fprintf(stderr, "kelvara-test-compositor: cannot remove %s: %s\n", path.c_str(), std::strerror(errno));
  }
}

// Opened for each line, so that every line is in the file once the event is over.
void Witness::Event(const std::string& line) {
  if (folder_.empty()) {
    return;
  }
  std::ofstream log(folder_ + "/events.log", std::ios::app);
  log << line << '\n';
  if (!log.flush()) {
    std::fprintf(stderr, "kelvara-test-compositor: cannot write %s/events.log\n", folder_.c_str());
  }
}
