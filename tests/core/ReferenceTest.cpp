// The help and the man page against the tool's own tables of command words
// and options: a word or option added to the tool and forgotten in either
// fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/AsciiText.h"
#include "driver/CommandLine.h"
#include "fakes/RunCapture.h"

namespace kelvara::fake {
namespace {

// What the tool takes: every command word and every option's prefix.
std::vector<std::string> Accepted()
{
    std::vector<std::string> words;
    for (const CommandWord& word : CommandWords()) {
        words.emplace_back(word.word);
    }
    for (const std::string_view prefix : OptionPrefixes()) {
        words.emplace_back(prefix);
    }
    return words;
}

std::string Upper(std::string text)
{
    for (char& c : text) {
        c = AsciiUpper(c);
    }
    return text;
}

// The words of the man page's entries: the line after each ".TP", its
// macro, quotes and commas left out, roff's escaped minus read as a minus.
std::vector<std::string> ManPageEntries()
{
    std::ifstream page(KELVARA_MAN_PAGE_SOURCE);
    std::vector<std::string> entries;
    std::string line;
    bool entry = false;
    while (std::getline(page, line)) {
        if (entry) {
            std::istringstream words(std::regex_replace(line, std::regex(R"(\\-)"), "-"));
            std::string word;
            words >> word;  // the macro
            while (words >> word) {
                entries.push_back(Upper(std::regex_replace(word, std::regex(R"([",])"), "")));
            }
        }
        entry = line == ".TP";
    }
    return entries;
}

TEST(Reference, TheHelpHasALineForEveryCommandWordAndOption)
{
    ResetFakes();
    const std::string help = Upper(RunWithFakes({"/?"}).output);
    for (const std::string& word : Accepted()) {
        EXPECT_NE(help.find(" " + word), std::string::npos) << word << " is not in the help";
    }
}

TEST(Reference, TheManPageHasAnEntryForEveryCommandWordAndOption)
{
    const std::vector<std::string> entries = ManPageEntries();
    ASSERT_FALSE(entries.empty()) << "no entries read from " << KELVARA_MAN_PAGE_SOURCE;
    for (const std::string& word : Accepted()) {
        EXPECT_NE(std::find(entries.begin(), entries.end(), word), entries.end())
            << word << " has no entry in the man page";
    }
}

}  // namespace
}  // namespace kelvara::fake
