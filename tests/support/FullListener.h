#pragma once

#include <filesystem>
#include <vector>

namespace kelvara::support {

// A unix socket listening at `path` whose queue of connections is full, as a
// frozen compositor's becomes once clients pile up: a blocking connect() to
// it waits for good.
class FullListener {
public:
    explicit FullListener(const std::filesystem::path& path);
    ~FullListener();
    FullListener(const FullListener&) = delete;
    FullListener& operator=(const FullListener&) = delete;

private:
    int listener_ = -1;
    std::vector<int> waiting_;
};

}  // namespace kelvara::support
