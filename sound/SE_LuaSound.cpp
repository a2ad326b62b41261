/*
 * Lets scripts drive the sound engine. engine_Sound takes a service name, a channel name and then
 * the service's own arguments: Sound resolves the channel, RunService makes the engine call, and a
 * fault text that comes back is reported with the service, channel and argument count.
 * engine_PlaySound and engine_SoundLength are direct calls beside that dispatcher.
 */
#include "sound/SE_LuaSound.h"

#include <cctype>
#include <cmath>
#include <exception>

#include "core/Errors.h"
#include "core/LuaAdapter.h"
#include "core/misc.h"
#include "sound/SE_SoundEngine.h"
#include "sound/SE_WaveFile.h"

namespace {

// Text that is no number gives def, so callers pass a value outside the valid range, such as -1,
// to detect bad input.
int32_t IntDef(const std::string& text, int32_t def) {
  int32_t v = 0;
  return TryTextToInt(text, v) ? v : def;
}

// The indexes are Lua stack positions: 1 is the service, 2 the channel, and the service's own
// arguments start at 3. Number gives 0 for a missing or non-numeric argument, and Whole cuts
// towards zero: 2.9 becomes 2, -2.9 becomes -2.
struct ServiceCall {
  lua_State* L;
  int count;
  uint8_t channel;
  std::string Text(int i) const { return LuaArgText(L, i); }
  double Number(int i) const { return lua_tonumber(L, i); }
  int32_t Whole(int i) const { return static_cast<int32_t>(std::trunc(Number(i))); }
};

// Runs one service; the text of a fault, or "" when it ran.
std::string RunService(const std::string& service, const ServiceCall& c) {
  // Not tested here: Sound has already returned if there is no engine.
  ISoundEngine* e = SoundEngine();
  if (service == "CAPABILITES") {
    e->LogCapabilities();
  } else if (service == "SMARTSTOPSTEP") {
    e->SetSmartStopStep(c.channel, c.Whole(3));
  } else if (service == "ROLLOFF") {
    e->SetRolloffFactor(static_cast<float>(c.Number(3)));
  } else if (service == "MAXPLAYCOUNT") {
    e->SetMaxPlayCount(c.channel, c.Whole(3));
  } else if (service == "DISTANCE") {
    e->SetDistanceFactor(static_cast<float>(c.Number(3)));
  } else if (service == "DOPPLER") {
    e->SetDopplerFactor(static_cast<float>(c.Number(3)));
  } else if (service == "TIMEFACTOR") {
    e->SetTimeFactor(c.Whole(3));
  } else if (service == "ENUM") {
    std::vector<std::string> list;
    e->Enum(c.channel, &list);
  } else if (service == "START") {
    e->Start(c.channel);
  } else if (service == "LOOP") {
    e->SetLoop(c.channel, c.Text(3) == "1");
  } else if (service == "VOLUME") {
    const int32_t level = IntDef(c.Text(3), -1);
    // Whole percent from 1 to 100, handed on as a fraction: 75 becomes 0.75. 0 is refused; silence
    // goes through MUTE, and setting a level lifts the mute of the channel.
    if (level < 1 || level > 100) return "wrong level value. Volume=" + std::to_string(level);
    if (c.channel != sgAll) {
      e->SetMute(c.channel, false);
      e->SetVolume(c.channel, static_cast<float>(level) / 100.0f);
    }
  } else if (service == "MUTE") {
    const std::string v = UpperCase(c.Text(3));
    if (v == "ON") {
      e->SetMute(c.channel, true);
    } else if (v == "OFF") {
      e->SetMute(c.channel, false);
    } else {
      return "incorrect param - \"" + v + "\"";
    }
  } else if (service == "MUTETIME") {
    e->SetMuteTime(c.channel, IntDef(c.Text(3), 1));
  } else if (service == "STOP") {
    e->Stop(c.channel);
  } else if (service == "ADD" || service == "PLAY") {
    const bool add = service == "ADD";
    // The count includes service and channel. PLAY needs file, fade-in, fade-out and end script as
    // well, which makes 6; ADD also takes the loop flag, which makes 7.
    if (c.count < (add ? 7 : 6)) return "be shy of params";
    const int32_t fadeIn = IntDef(c.Text(4), -1);
    // Catches both unreadable text and a literal -1; 0 is a valid time.
    if (fadeIn == -1) return "incorrect fadein time";
    const int32_t fadeOut = IntDef(c.Text(5), -1);
    if (fadeOut == -1) return "incorrect fadeout time";
    if (add) {
      e->Add(c.channel, c.Text(3), fadeIn, fadeOut, c.Text(6), c.Text(7) == "1");
    } else {
      e->Play(c.channel, c.Text(3), fadeIn, fadeOut, c.Text(6));
    }
  } else if (service == "CLEAR") {
    e->Clear(c.channel);
  } else if (service == "PLAYSOUND") {
    e->PlaySound(c.channel, IntDef(c.Text(3), 0));
  } else {
    return "incorrect service";
  }
  return "";
}

int Sound(lua_State* L) {
  const int count = lua_gettop(L);
  const std::string service = UpperCase(LuaArgText(L, 1));
  const std::string channelArg = UpperCase(LuaArgText(L, 2));
  const auto fail = [&](const std::string& message) {
    ReportError("engine_Sound fault - " + message + "; Service: " + service + ", Channel: " + channelArg +
                    ", ParamCount= " + std::to_string(count),
                "mhl");
  };
  // Without a channel argument a service works on every channel it allows.
  const uint8_t channel = count >= 2 ? SoundGroupByName(channelArg) : static_cast<uint8_t>(sgAll);
  if (channel == sgUnknown) {
    fail("incorrect channel");
    return 0;
  }
  // Without an engine the call is dropped without a report, but a wrong channel name has been
  // reported by then.
  if (!SoundEngine()) return 0;
  std::string fault;
  try {
    fault = RunService(service, ServiceCall{L, count, channel});
  } catch (const std::exception&) {
    // The exception ends here as a report, so the calling script goes on.
    ReportError("function engine_Sound fault! Service - " + service + ", Channel - " + channelArg, "mhl");
    return 0;
  }
  if (!fault.empty()) fail(fault);
  return 0;
}

// The second argument must be exactly "interface", in lower case; other calls are ignored. The
// Interface channel plays by number, so the file is added first and the number from Add is played.
int PlaySound(lua_State* L) {
  if (!SoundEngine() || LuaArgText(L, 2) != "interface") return 0;
  const int32_t id = SoundEngine()->Add(sgInterface, LuaArgText(L, 1), 0, 0, "", false);
  SoundEngine()->PlaySound(sgInterface, id);
  return 0;
}

// The duration goes back to the script as text, not as a number.
int SoundLength(lua_State* L) {
  const std::string text = std::to_string(SoundFileDuration(LuaArgText(L, 1)));
  lua_pushstring(L, text.c_str());
  return 1;
}

// Returns no values, so a script that uses the result gets nil.
int Nothing(lua_State*) { return 0; }

}  // namespace

EngineFunctionGroup SoundFunctions() {
  static const EngineFunction functions[] = {
      {"engine_LoadSound", LuaEntry<Nothing>},      {"engine_UnloadSound", LuaEntry<Nothing>},
      {"engine_UnloadAllSounds", LuaEntry<Nothing>}, {"engine_PlaySound", LuaEntry<PlaySound>},
      {"engine_StopSound", LuaEntry<Nothing>},      {"engine_SoundLength", LuaEntry<SoundLength>},
      {"engine_SetSoundPan", LuaEntry<Nothing>},
  };
  return functions;
}

EngineFunctionGroup SoundServiceFunctions() {
  static const EngineFunction functions[] = {{"engine_Sound", LuaEntry<Sound>}};
  return functions;
}

void PlayInterfaceSound(const std::string&, uint8_t) {}
void StopInterfaceSound(const std::string&) {}
