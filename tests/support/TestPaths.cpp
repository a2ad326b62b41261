#include "support/TestPaths.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

namespace vltest {
namespace {
namespace fs = std::filesystem;

// The folders made for this process, and by whom: they are removed when that
// process ends, not when a child forked from it for a death test does.
pid_t madeBy = 0;
std::vector<std::string>* made = nullptr;

std::string OwnFolder(const char* prefix) {
  static std::mutex lock;
  std::lock_guard<std::mutex> l(lock);
  std::string folder = (fs::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
  if (!mkdtemp(folder.data())) std::abort();
  if (!made) {
    made = new std::vector<std::string>;  // kept past the end of the statics
    madeBy = getpid();
    std::atexit([] {
      if (getpid() != madeBy) return;
      std::error_code ec;
      for (const std::string& f : *made) fs::remove_all(f, ec);
    });
  }
  made->push_back(folder);
  return folder;
}

// The copy of the game: the data and the settings files copied, the
// programs at its top (the game, the setup program, the clip module) linked.
std::string CopyOfGame() {
  const std::string folder = OwnFolder("vltest-game-");
  for (const fs::directory_entry& entry : fs::directory_iterator(BuiltGameDir())) {
    const fs::path to = fs::path(folder) / entry.path().filename();
    const bool program =
        entry.is_regular_file() && (entry.status().permissions() & fs::perms::owner_exec) != fs::perms::none;
    if (program)
      fs::create_symlink(entry.path(), to);
    else
      fs::copy(entry.path(), to, fs::copy_options::recursive);
  }
  return folder;
}
}  // namespace

const std::string& SourceDir() {
  static const std::string dir = VL_SOURCE_DIR;
  return dir;
}

const std::string& BuiltGameDir() {
  static const std::string dir = VL_GAME_DIR;
  return dir;
}

const std::string& GameDir() {
  static const std::string* dir = new std::string(CopyOfGame());
  return *dir;
}

const std::string& ProgramDir() {
  static const std::string* dir = new std::string(OwnFolder("vltest-program-"));
  return *dir;
}

}  // namespace vltest
