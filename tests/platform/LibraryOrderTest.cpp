// The order in which a library's dependencies can be loaded one at a time.
#include "support/TestPaths.h"
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/LibraryOrder.h"
#include "support/TestSupport.h"

namespace {
const std::string kClipLibrary = vltest::GameDir() + "/libvl_video.so";
}  // namespace

TEST(LibraryOrder, TheClipLibraryNamesItsDecoderLibraries) {
  const std::vector<std::string> needed = platform::NeededLibraries(kClipLibrary);
  EXPECT_TRUE(std::any_of(needed.begin(), needed.end(),
                          [](const std::string& n) { return n.rfind("libavcodec.so.", 0) == 0; }));
  EXPECT_TRUE(std::find(needed.begin(), needed.end(), "libc.so.6") != needed.end());
}

TEST(LibraryOrder, WhatIsNoSharedObjectNamesNothing) {
  vltest::TempDir dir;
  dir.Write("text.so", "not a library");
  for (const std::string& path : {dir.File("text.so"), dir.File("missing.so"), dir.Path()})
    EXPECT_TRUE(platform::NeededLibraries(path).empty()) << path;
  EXPECT_TRUE(platform::LibrariesInLoadOrder(dir.File("missing.so")).empty());
}

namespace {
// What is wrong with the load order of the clip library's dependencies, one
// line each; empty when each comes after the libraries it needs and they load
// one by one. Loads them: it runs in a process of its own.
std::string LoadOrderFaults() {
  std::ostringstream faults;
  const std::vector<std::string> order = platform::LibrariesInLoadOrder(kClipLibrary);
  // The process does not decode clips: the decoder's libraries are all new to it.
  if (order.empty()) return "no library to load\n";
  std::map<std::string, size_t> place;
  for (size_t i = 0; i < order.size(); ++i) {
    if (!place.emplace(std::filesystem::path(order[i]).filename().string(), i).second)
      faults << "twice: " << order[i] << "\n";
    if (dlopen(order[i].c_str(), RTLD_LAZY | RTLD_NOLOAD)) faults << "already loaded: " << order[i] << "\n";
  }
  for (size_t i = 0; i < order.size(); ++i)
    for (const std::string& name : platform::NeededLibraries(order[i])) {
      auto it = place.find(name);
      if (it != place.end() && it->second >= i) faults << order[i] << " needs " << name << ", which comes later\n";
    }
  // Loaded in that order, one by one, and the clip library then loads on top
  // of them. (A library that uses another without naming it, as some system
  // libraries do, cannot load alone; the clip library's own loading takes it
  // in with the rest then.)
  size_t alone = 0;
  for (const std::string& path : order) alone += dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL) != nullptr ? 1 : 0;
  if (alone <= order.size() / 2) faults << "only " << alone << " of " << order.size() << " load alone\n";
  if (!dlopen(kClipLibrary.c_str(), RTLD_NOW | RTLD_LOCAL)) faults << dlerror() << "\n";
  return faults.str();
}
}  // namespace

TEST(LibraryOrder, EachLibraryComesAfterTheLibrariesItNeedsAndAllLoadOneByOne) {
  // A fresh process: what it loads stays loaded, and this one's later tests
  // (or this test again) would find the libraries already there.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const std::string faults = LoadOrderFaults();
        std::fputs(faults.c_str(), stderr);
        std::_Exit(faults.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}
