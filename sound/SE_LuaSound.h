// The script functions of the sound engine.
#pragma once
#include <cstdint>
#include <string>

#include "core/LuaAdapter.h"
#include "core/LuaEval.h"

// engine_LoadSound to engine_SetSoundPan, in registration order.
EngineFunctionGroup SoundFunctions();
// engine_Sound, the dispatcher of the sound services.
EngineFunctionGroup SoundServiceFunctions();

// The interface-sound start and stop hooks of the ship status display
// ("i_sound.event_critical_damage", flag 1); they do nothing.
void PlayInterfaceSound(const std::string& sound, uint8_t flag);
void StopInterfaceSound(const std::string& sound);
