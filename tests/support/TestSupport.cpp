/*
 * Helps tests run the engine in a throwaway folder and read back what it did. CopyGame fills the
 * folder first, since it also writes the settings and the start script; UseSmallWindow and the
 * script writers then change that copy. The game runs either as a separate program through the
 * shell, with its output captured, or inside a forked child that the test steps frame by frame.
 * Results come back as text, an exit code or a file in the folder, because nothing a child changes
 * in memory reaches the test.
 */
#include "support/TestPaths.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <utility>

#include "apps/compose/EngineServices.h"
#include "core/Core.h"
#include "core/Paths.h"
#include "core/SettingsRecord.h"
#include "core/eClasses.h"
#include "game/ge_lists.h"
#include "game/ge_sceneobject.h"
#include "platform/Platform.h"
#include "platform/VideoFile.h"
#include "render/RE_Buffers.h"
#include "ui/IE_PixelFonts.h"

namespace vltest {

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "vltest-XXXXXX").string();
  char* p = mkdtemp(tmpl.data());
  path_ = p ? p : tmpl;
}

// The error code overload keeps a failed removal from throwing out of the destructor.
TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

// The name may include subfolders, which are made as needed, and an existing file is replaced
// whole. Binary mode writes the text byte for byte.
void TempDir::Write(const std::string& name, const std::string& text) const {
  std::filesystem::create_directories(std::filesystem::path(File(name)).parent_path());
  std::ofstream f(File(name), std::ios::binary);
  f << text;
}

// A missing file reads as an empty string, so a caller can't tell it from an empty one.
std::string TempDir::Read(const std::string& name) const {
  std::ifstream f(File(name), std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// The exception unwinds out of the code that asked for the halt, so a test can catch HaltCalled
// and look at the exit code.
void ThrowOnHalt() {
  platform::SetHaltHandler([](int code) { throw HaltCalled{code}; });
}

// The folder and program are quoted for the shell, but args is pasted as it stands, so the shell
// splits and expands it. A failed cd gives a nonzero code without starting the program.
int RunProgram(const std::string& program, const std::string& args, const std::string& cwd, std::string* output) {
  // Test-only helper: the command is built from the test's own constants.
  std::string cmd = "cd '" + cwd + "' && '" + program + "' " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  std::array<char, 4096> buf;
  std::string out;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  // The pipe is read to its end before this wait; a program with much to print would otherwise
  // block on a full pipe.
  int status = pclose(p);
  if (output) *output = out;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

namespace {
// The checks start the sample's timeline at the first tick, without the
// opening fly-by, on the checks' bench (tests/apps/fixtures/sample_bench.lua).
const std::string kSkipIntro =
    "intro.skip = true\ngame.autostart = true\ndofile('data/Scripts/sample_bench.lua')\n";
}  // namespace

void CopyGame(const TempDir& dir, const std::string& caption) {
  namespace fs = std::filesystem;
  fs::copy(vltest::BuiltGameDir(), dir.Path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  // The process id keeps captions apart when test processes run side by side: caption "save" in
  // process 42 becomes "save-42".
  dir.Write("local.ini", "path.data = data/\nwin.caption = \"" + caption + "-" + std::to_string(getpid()) + "\"\n");
  // Logs copied along with the built game would otherwise pass for those of this run.
  fs::remove_all(dir.Path() + "/logs");
  fs::copy_file(vltest::SourceDir() + "/tests/apps/fixtures/sample_bench.lua",
                dir.Path() + "/data/Scripts/sample_bench.lua", fs::copy_options::overwrite_existing);
  // The checks start the sample's mission at once; a check of the opening
  // fly-by turns it back on in its setup, a check of the menu's start turns
  // game.autostart off.
  dir.Write("data/Scripts/autorun.lua", kSkipIntro);
}

namespace {
// The window of a game run that reads no pixel (UseSmallWindow).
constexpr uint32_t kSmallWindowWidthPx = 640, kSmallWindowHeightPx = 480;
}  // namespace

::testing::AssertionResult UseSmallWindow(const TempDir& dir) {
  const std::string path = dir.File("config.bin");
  SettingsRecord record;
  // The record is read first so that everything but the window size keeps its value when it is
  // written back.
  if (const SettingsReadResult read = ReadSettingsFile(path, record); read != SettingsReadResult::Ok)
    return ::testing::AssertionFailure() << "cannot read " << path << ": " << SettingsReadResultText(read);
  record.width = kSmallWindowWidthPx;
  record.height = kSmallWindowHeightPx;
  if (!WriteSettingsFile(path, record)) return ::testing::AssertionFailure() << "cannot write " << path;
  return ::testing::AssertionSuccess();
}

void StartGameHere(const TempDir& dir, std::vector<std::string> args) { StartGameHere(dir.Path(), std::move(args)); }

void StartGameHere(const std::string& folder, std::vector<std::string> args) {
  // Code 3 differs from the 0 that RunFramesInChild expects, so a wrong folder fails the check.
  if (chdir(folder.c_str()) != 0) std::_Exit(3);
  GameFolder.clear();  // the game's folder is the one it runs in
  platform::SetProgramFolderForTests(folder);
  std::vector<char*> argv{const_cast<char*>("veloran")};
  for (auto& a : args) argv.push_back(a.data());
  platform::SetCommandLine(static_cast<int>(argv.size()), argv.data());
  // As the game's program does: the layers are bound before the core starts them.
  BindEngineServices();
  Core() = new TCore();
  Core()->StartUp();
}

namespace {
// Wraps the obj_Tick that exists when this text runs, so the script defining it must have run
// before. The body follows each original tick and can use ms and n, which is 1 on the first tick:
// "if n == 3 then" picks the third.
std::string TickCheck(const std::string& body, const std::string& setup) {
  return setup +
         "\nlocal sampleTick, n = obj_Tick, 0\n"
         "function obj_Tick(ms)\n"
         "  sampleTick(ms) n = n + 1\n" +
         body + "\nend\n";
}
}  // namespace

// This replaces the start script CopyGame wrote, so the intro skip has to be put in again.
void AfterSampleTicks(const TempDir& dir, const std::string& body, const std::string& setup) {
  dir.Write("data/Scripts/autorun.lua", kSkipIntro + TickCheck(body, setup));
}

// Without the skip lines, the opening and the start of the mission stay as the game's own scripts
// set them.
void AfterPlayersTicks(const TempDir& dir, const std::string& body, const std::string& setup) {
  dir.Write("data/Scripts/autorun.lua", TickCheck(body, setup));
}

std::string PlayerSavesAndLoads() {
  return "check = { saved = false, loaded = false, saveId = '' }\n"
         "function checkSave()\n"
         "  engine_Execute('playerSettings', 'updateProfileNames')\n"
         "  if engine_IsVar('playerSettings.profiles.pilot') == 1 then\n"
         "    engine_Execute('player', 'loadProfile', 'pilot')\n"
         "  else\n"
         "    engine_Execute('player', 'newProfile', 'pilot', 'Pilot')\n"
         "  end\n"
         "  local id = engine_Execute('player', 'getNewSaveId')\n"
         "  log('saved: ' .. engine_Execute('player', 'save', id))\n"
         "  return id\n"
         "end\n"
         "function checkLoad(id)\n"
         "  engine_Execute('player', 'load', id)\n"
         "  log('loaded: ' .. id)\n"
         "end\n";
}

// The load test stands before the save test, so the two never share a tick: with the condition "n
// == 5" the save comes on tick 5 and the load on tick 6. The parentheses keep an "or" in the
// condition from getting round the saved flag.
std::string SaveThenLoadWhen(const std::string& condition) {
  return "  if check.saved and not check.loaded then checkLoad(check.saveId) check.loaded = true end\n"
         "  if not check.saved and (" +
         condition + ") then check.saveId = checkSave() check.saved = true end\n";
}

// Counting with select keeps nil arguments: print(1, nil, 2) writes all three, split by tabs. Each
// line is flushed, so it is in the file even if the game dies later.
std::string PrintTo(const std::string& file) {
  return "local printed = io.open('" + file + "', 'w')\n"
         "function print(...)\n"
         "  local t = {}\n"
         "  for i = 1, select('#', ...) do t[i] = tostring(select(i, ...)) end\n"
         "  printed:write(table.concat(t, '\\t'), '\\n') printed:flush()\n"
         "end\n";
}

int RunGame(const TempDir& dir, std::string& out) {
  const int code = RunProgram(dir.File("veloran"), "", dir.Path(), &out);
  // A game that failed tells why in its error log, which goes with the folder.
  if (code != 0) out += "\n--- logs/errlog.txt ---\n" + dir.Read("logs/errlog.txt");
  return code;
}

namespace {
[[noreturn]] void RunFrames(const TempDir& dir, const std::function<bool(int, std::ostream&)>& step, int maxFrames) {
  StartGameHere(dir);
  std::ofstream out(dir.File("frames.txt"));
  for (int frame = 0; frame < maxFrames; ++frame) {
    // A fixed time step makes the frames independent of the machine's speed. The step sees the
    // state after its frame, and frame 0 is the first.
    Core()->FrameWithTime(30);
    const bool more = step(frame, out);
    // Each frame's lines reach the file at once: a child that dies still
    // leaves what it saw.
    out.flush();
    if (!more) break;
  }
  out.close();
  // _Exit skips the buffers of the standard streams: what the game printed goes out first.
  std::cout.flush();
  std::fflush(nullptr);
  // Leaves without static destructors or exit handlers. Reaching maxFrames also ends with 0, so
  // the caller must judge from the text whether its steps were finished.
  std::_Exit(0);
}
}  // namespace

std::string RunFramesInChild(const TempDir& dir, const std::function<bool(int, std::ostream&)>& step, int maxFrames) {
  EXPECT_EXIT(RunFrames(dir, step, maxFrames), ::testing::ExitedWithCode(0), "");
  return dir.Read("frames.txt");
}

std::string RunStepsInChild(const TempDir& dir, const std::vector<std::function<bool(std::ostream&)>>& steps,
                            int maxFrames) {
  size_t next = 0;
  return RunFramesInChild(
      dir,
      [&](int, std::ostream& out) {
        // At most one step completes per frame, and a step returning false is tried again on the
        // next. Three steps that succeed at once take frames 0, 1 and 2.
        if (next < steps.size() && steps[next](out)) ++next;
        return next < steps.size();
      },
      maxFrames);
}

void ReleaseDeviceBuffers() {
  PixelFontsContainer::Get().Release();
  DestroyManager().Process();
  BuffersManager().ReleaseAll();
}

// Gives null when there is no object list, no object of that id, or the object found is not a
// scene object.
TBaseRenderUnit* UnitOfObject(const char* id) {
  TBaseGameObject* obj = GameGlobals().obj;
  auto* o = obj ? dynamic_cast<TBaseGameSceneObject*>(obj->Find(id)) : nullptr;
  return o ? o->GetBRUHex() : nullptr;
}

::testing::AssertionResult WriteTwoBandClip(const std::string& path, int width, int height, int topRows,
                                            uint32_t top, uint32_t bottom) {
  platform::VideoWriteDesc d;
  d.width = width;
  d.height = height;
  d.fps = 10;
  d.pictures = 2;
  std::string error;
  const bool written = platform::WriteVideoFile(path, d, [&](int, uint8_t* texels, int pitch) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const uint32_t c = y < topRows ? top : bottom;
        // Rows are found by pitch, which may be wider than width * 4.
        uint8_t* p = texels + y * pitch + x * 4;
        // Blue goes first in memory: 0x112233 is stored as 33 22 11 FF. The colour's own top byte
        // is ignored.
        p[0] = uint8_t(c), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c >> 16), p[3] = 255;
      }
  }, &error);
  if (!written) return ::testing::AssertionFailure() << error;
  return ::testing::AssertionSuccess();
}

// The count is a running total for the process, so compare two calls; reading this file adds a
// little itself. It is 0 where the file can't be read.
size_t BytesRead() {
  std::ifstream in("/proc/self/io");
  std::string word;
  size_t count = 0;
  while (in >> word)
    if (word == "rchar:" && in >> count) return count;
  return 0;
}

std::string OtherDigestsText(size_t count) {
  std::string text = "written files 2\n";
  // Each line takes 65 characters, 64 hex digits and a newline; the buffer has one more for the
  // terminating null.
  text.reserve(text.size() + count * 65);
  char line[66];
  for (size_t i = 0; i < count; ++i) {
    std::snprintf(line, sizeof line, "%064zx\n", i);
    text += line;
  }
  return text;
}

}  // namespace vltest
