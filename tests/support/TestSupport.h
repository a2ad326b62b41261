// Shared helpers of the test programs.
#pragma once
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <sstream>
#include <iterator>
#include <string>
#include <vector>

class TBaseRenderUnit;

namespace vltest {

// A fresh folder under the system's temporary folder, removed at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  void Write(const std::string& name, const std::string& text) const;
  std::string Read(const std::string& name) const;

 private:
  std::string path_;
};

// Thrown by the halt handler that tests install instead of ending the process.
struct HaltCalled {
  int code;
};
void ThrowOnHalt();

// Copies the assembled game folder into dir as a game of its own: its own
// window caption (caption + "-" + the process id, so each copy has its own
// single-instance lock), no logs of earlier runs, and the check autorun.lua
// that skips the opening fly-by (intro.skip) and starts the sample's timeline
// at the first tick with the menu up (game.autostart), on the checks' bench
// (tests/apps/fixtures/sample_bench.lua, copied into data/Scripts).
void CopyGame(const TempDir& dir, const std::string& caption);
// In such a copy: the settings record (config.bin) sets the window to 640 x
// 480, the rest of it as the build wrote it. For a game run that reads no
// pixel and no layout that depends on the window's size: the software
// rasteriser fills well under half the pixels of the sample's 1024 x 768.
::testing::AssertionResult UseSmallWindow(const TempDir& dir);
// In such a copy the sample's scripts run as they are; once the sample's
// interface is built, its check (the Lua chunk autorun.lua, written here)
// skips the opening fly-by and starts the timeline, runs the setup (which may
// set intro.skip or game.autostart = false), and then, after each of the sample's ticks, the body (which sees
// the setup's locals and the tick count n).
void AfterSampleTicks(const TempDir& dir, const std::string& body, const std::string& setup = "");
// The same check for a game that starts as ./play.sh starts it: nothing of
// the sample is switched (the timeline waits for New game, the opening
// fly-by plays); the setup and the body only watch and act as a player does.
void AfterPlayersTicks(const TempDir& dir, const std::string& body, const std::string& setup = "");

// A setup for AfterSampleTicks and AfterPlayersTicks: the player's save and
// load of a game in the profile "pilot" (made when missing), as the Lua
// functions checkSave() (answers the save id, logs "saved: " and it) and
// checkLoad(id) (logs "loaded: " and the id).
std::string PlayerSavesAndLoads();
// A body for such a check, with that setup: the first tick the Lua condition
// holds the game is saved (check.saved), and the next tick it is loaded
// (check.loaded).
std::string SaveThenLoadWhen(const std::string& condition);

// A setup for AfterSampleTicks: from then on the scripts' print writes its
// lines to the file (in the game folder), each flushed as it comes.
std::string PrintTo(const std::string& file);

// Runs the game program of such a copy in its folder to its end; answers its
// exit code, its output in out (with its error log when it failed).
int RunGame(const TempDir& dir, std::string& out);

// Runs the game's start-up in this process (a test's child process) in the
// game folder dir, with the command line arguments; the caller then drives
// its frames.
void StartGameHere(const TempDir& dir, std::vector<std::string> args = {});
void StartGameHere(const std::string& folder, std::vector<std::string> args = {});

// A death test: a child process starts the game in the game folder dir and
// runs frames of exactly 30 ms, so the run is the same on any machine. After
// each frame the step gets the frame's number (from 0) and the text to write
// to, until it answers false, for at most maxFrames frames. The test fails unless
// the child then ends with exit code 0; answers what the steps wrote. Each
// frame's lines are flushed as the frame ends, and what the game printed
// leaves the child before it ends, so a child that fails still shows them.
std::string RunFramesInChild(const TempDir& dir, const std::function<bool(int frame, std::ostream& out)>& step,
                             int maxFrames = 2400);
// The same with steps taken in turn, one a frame until it answers true
// (done); the run ends after the last step.
std::string RunStepsInChild(const TempDir& dir, const std::vector<std::function<bool(std::ostream& out)>>& steps,
                            int maxFrames);

// In a game started here: the render unit of the object the scripts keep as
// "obj.<id>"; null when there is none.
TBaseRenderUnit* UnitOfObject(const char* id);

// Writes a short clip whose pictures are known from top to bottom: their top
// rows (topRows of height) in one colour, the rest in another (0xRRGGBB);
// fails with the reason.
::testing::AssertionResult WriteTwoBandClip(const std::string& path, int width, int height, int topRows,
                                            uint32_t top, uint32_t bottom);

// At the end of a test's device: the program-wide vertex and index buffers
// go (every chunk manager of the buffer manager), and first the glyph point
// object of the interface's text, which holds a chunk of them; the next
// device's first text makes it again.
void ReleaseDeviceBuffers();

// Runs a program with arguments in a folder; returns its exit code and output.
int RunProgram(const std::string& program, const std::string& args, const std::string& cwd,
               std::string* output = nullptr);

// The lines of a text, without their line ends.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Writes a file whole, making its folders first.
inline void WriteFile(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// The text of a record of written files' digests file
// (platform/FileRecord.h) holding the digests of count other files, as a
// long game leaves them: written with its tally into a record that has its
// key, the record opens holding count digests.
std::string OtherDigestsText(size_t count);

// The bytes this process has read so far, as the kernel counts them (its
// "rchar"): a test bounds what a step reads by the difference, never by time.
size_t BytesRead();

// A file's bytes, whole ("" when it cannot be read).
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace vltest
