// libFuzzer target of the readers of files players share, each read by the
// sample's loader (its data sandbox) as one watched load: the first byte
// picks one,
//   'T' a camera track file read by the camera player's "load",
//   'P' a save's player file read into the player,
//   'I' a save's description (info.lua) read into a new save entry,
//   'L' a save's items (items.lua) read into an empty list,
//   'S' a profile's settings (settings.lua) read into the settings;
// the rest of the input is the file. Whatever the file holds, reading it
// never ends the game (a report that would is a crash here), a refusal says
// why and names the file, and a refused file changes nothing.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "apps/compose/EngineServices.h"
#include "core/Core.h"
#include "core/LuaAdapter.h"
#include "core/SErrorLog.h"
#include "core/logFile.h"
#include "game/ge_camtracks.h"
#include "game/ge_gameroot.h"
#include "game/ge_objects.h"
#include "game/ge_player.h"
#include "game/ge_profiles.h"
#include "game/ge_worldlists.h"
#include "platform/Platform.h"

namespace {

struct Game {
  std::string folder;
  std::string file;
  TCameraPlayer* cameraPlayer = nullptr;
  TPlayer* player = nullptr;
  TPlayerSettings* settings = nullptr;
};

Game& Setup() {
  static Game game = [] {
    Game g;
    char folder[] = "/tmp/vl-data-fuzz-XXXXXX";
    if (!mkdtemp(folder)) std::abort();
    g.folder = folder;
    g.file = g.folder + "/data.lua";
    LogFolder = g.folder;
    platform::SetHaltHandler([](int) { std::abort(); });
    // The script functions of the engine, as the program binds them at start-up.
    BindEngineServices();
    LuaInit();
    CreateGameRoot();
    CreateGameLists();
    // The sample's file functions, and the script functions its saves and
    // tracks name in their events.
    LuaMachine()->RunCommand("dofile(" + LuaQuote(VL_SOURCE_DIR "/sample/game/data/Scripts/files.lua") + ")");
    LuaMachine()->RunCommand("camera = {callback = function() end} fight = {struck = function() end}");
    g.cameraPlayer = dynamic_cast<TCameraPlayer*>(SystemNode("cameraPlayer"));
    g.player = GameGlobals().player;
    g.settings = GameGlobals().playerSettings;
    if (!g.cameraPlayer || !g.player || !g.settings) std::abort();
    return g;
  }();
  return game;
}

void Refused(const std::string& file, bool read, const std::string& why) {
  if (read || why.compare(0, file.size(), file) == 0) return;
  std::fprintf(stderr, "a refusal that does not start with the file's name: %s\n", why.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Game& g = Setup();
  std::ofstream(g.file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data) + 1, static_cast<std::streamsize>(size - 1));
  std::string why;
  switch (data[0]) {
    case 'T': {
      g.cameraPlayer->Clear();
      new TCameraTrack("held", g.cameraPlayer->tracks);
      // The camera player's "load" as one load: the sample's loader reads the
      // file; a refused one leaves the held track.
      {
        TTreeLoad load;
        g.cameraPlayer->Clear();
        const bool read = g.cameraPlayer->ReadDataFile(g.file, why);
        Refused(g.file, read, why);
        if (!read) {
          load.Undo();
          if (!g.cameraPlayer->tracks->Find("held")) std::abort();
        }
      }
      g.cameraPlayer->Clear();
      break;
    }
    case 'P': {
      g.player->time->setValue(7);
      const bool read = g.player->ReadDataFile(g.file, why);
      Refused(g.file, read, why);
      if (!read && g.player->time->Value() != 7) std::abort();
      break;
    }
    case 'L': {
      auto* list = new TBaseGameObjectList("fuzzItems", GameRoot());
      const bool read = list->ReadDataFile(g.file, why);
      Refused(g.file, read, why);
      if (!read && list->ChildCount() != 0) std::abort();
      list->Destroy();
      break;
    }
    case 'I': {
      auto* entry = new TSavedGame("fuzz", g.settings->saves);
      const bool read = entry->ReadDataFile(g.file, why);
      Refused(g.file, read, why);
      entry->Destroy();
      break;
    }
    case 'S': {
      g.settings->PlayerName->setValue("fuzz");
      const bool read = g.settings->ReadDataFile(g.file, why);
      Refused(g.file, read, why);
      if (!read && g.settings->PlayerName->Value() != "fuzz") std::abort();
      g.settings->saves->DestroyChildren();
      break;
    }
    default:
      break;
  }
  GameGlobals().deleted->Tick(0);
  if (HasQueuedErrors()) std::abort();  // nothing was reported to the player
  return 0;
}
