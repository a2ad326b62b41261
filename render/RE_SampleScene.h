// The sample planet system the game falls back on when its scripts made
// none, and the plain light of a scene without a planet system.
#pragma once
#include "render/RE_BaseRenderUnit.h"

class TEngineClass;

// One dim ambient term, the light of units built before a planet system stands.
const TBRUEnvironmentView* SampleEnvironment();

// Runs the sample script that defines the table when the scripts have not
// defined it yet and the data root holds the script.
void RunSampleScript(const char* table, const char* script);

// The sample planet system behind the scene: the world's planet system with
// the environment "models/space/sample_system.cm" and its two planets (game
// objects under "obj" naming their places and space models). Needs the game
// lists; the space models are read from "Scripts/mesh.lua" when the scripts
// have not defined them. A game folder without the model is left without a
// planet system, with a line in the log.
void BuildSamplePlanetSystem(TEngineClass* root);
// Frees the world's planet system and its environment (the environment leaves
// the render tree with the next clean-up pass).
void ReleaseSamplePlanetSystem();
