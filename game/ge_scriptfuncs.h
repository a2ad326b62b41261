// The script functions of the object tree.
#pragma once

// Registers engine_AddVar, engine_GetVar and the other object tree functions.
void RegisterObjectTreeFunctions();
