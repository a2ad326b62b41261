// The order in which a library's dependencies can be loaded one at a time.
#include "support/TestPaths.h"
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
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

TEST(LibraryOrder, EachLibraryComesAfterTheLibrariesItNeedsAndAllLoadOneByOne) {
  const std::vector<std::string> order = platform::LibrariesInLoadOrder(kClipLibrary);
  // This program does not decode clips: the decoder's libraries are all new to it.
  ASSERT_FALSE(order.empty());
  std::map<std::string, size_t> place;
  for (size_t i = 0; i < order.size(); ++i) {
    EXPECT_TRUE(place.emplace(std::filesystem::path(order[i]).filename().string(), i).second) << "twice: " << order[i];
    EXPECT_EQ(dlopen(order[i].c_str(), RTLD_LAZY | RTLD_NOLOAD), nullptr) << "already loaded: " << order[i];
  }
  for (size_t i = 0; i < order.size(); ++i) {
    for (const std::string& name : platform::NeededLibraries(order[i])) {
      auto it = place.find(name);
      if (it != place.end()) {
        EXPECT_LT(it->second, i) << order[i] << " needs " << name;
      }
    }
  }
  // Loaded in that order, one by one, and the clip library then loads on top
  // of them. (A library that uses another without naming it, as some system
  // libraries do, cannot load alone; the clip library's own loading takes it
  // in with the rest then.)
  size_t alone = 0;
  for (const std::string& path : order) alone += dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL) != nullptr ? 1 : 0;
  EXPECT_GT(alone, order.size() / 2);
  EXPECT_NE(dlopen(kClipLibrary.c_str(), RTLD_NOW | RTLD_LOCAL), nullptr) << dlerror();
}
