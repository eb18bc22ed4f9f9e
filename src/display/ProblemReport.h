#pragma once

#include <cstdio>
#include <string>

namespace kelvara {

// A backend's line about its display on standard error: said once a run,
// however many calls meet the problem, as every call after the first would
// only repeat it.
class ProblemReport {
public:
    // "kelvara: PROBLEM" on standard error, unless a line was said already.
    void Say(const std::string& problem)
    {
        if (!said_) {
            said_ = true;
            std::fprintf(stderr, "kelvara: %s\n", problem.c_str());
        }
    }
    // Counts as said: the caller tells the problem its own way (a start
    // hands it back as the reason why it did not start).
    void MarkSaid() { said_ = true; }
    void Reset() { said_ = false; }
    bool Said() const { return said_; }

private:
    bool said_ = false;
};

}  // namespace kelvara
