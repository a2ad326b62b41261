// The script functions of the sound engine.
#pragma once
#include "script/RE_LUA.h"

// engine_LoadSound to engine_SetSoundPan, in registration order.
EngineFunctionGroup SoundFunctions();
// engine_Sound, the dispatcher of the sound services.
EngineFunctionGroup SoundServiceFunctions();

// The interface status display's sound hooks; they do nothing.
void PlayInterfaceSound();
void StopInterfaceSound();
