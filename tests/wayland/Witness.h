// What the test compositor leaves for the tests to read: each output's
// current gamma table in FOLDER/NAME.gamma, and FOLDER/events.log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class Witness {
 public:
  // An empty folder: the witness records nothing.
  explicit Witness(std::string folder);

  // The output now shows this table: red, green, then blue, `size` entries each.
  void Table(const std::string& output, const std::uint16_t* table, std::size_t size);
  // The output shows its own table again, or is gone: its file goes.
  void NoTable(const std::string& output);
  // One line of events.log.
  void Event(const std::string& line);

 private:
  std::string folder_;
};
