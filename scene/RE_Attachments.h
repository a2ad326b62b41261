// Parts of a model or of the mesh table hung under a render unit: lamps for
// a model's lights and for an entry's flares, a multirole part for one
// geometry object with its key-frame animation, and the extra sub-objects
// of a morph-animated model.
#pragma once
#include <cstdint>
#include <string>

class CMTreeClass;
class MultiroleBRUClass;
class TBaseRenderUnit;

// One lamp per light of the light tree (static, size 0.01, the light's
// colour, light range 1), each bound to its light's key frames.
void AddLampsFromCMLights(TBaseRenderUnit* unit, CMTreeClass* unitTree, CMTreeClass* lightTree);

// One lamp per element of mesh[meshName].flares. With a tree the lamp takes
// the colour and the place of the tree's light of its name. A texture already
// loaded for the entry is found again by the handle text in
// "texture_interface"; otherwise "texture" is loaded and its handle written
// there.
void AddFlaresFromMeshTable(TBaseRenderUnit* unit, CMTreeClass* tree, const std::string& meshName);

// A multirole part made from the geometry object of the model tree, under
// the parent (not added to its children), animated by the object's track of
// the animation tree when one is given, else of the model tree.
MultiroleBRUClass* AddMultiroleFromCM(const std::string& name, TBaseRenderUnit* parent, CMTreeClass* tree,
                                      CMTreeClass* animationTree, uint64_t options);

// The objects named by mesh[meshName].adsubobjects that the tree holds, as
// visible multirole children of the unit.
void LoadAdditionalSubobjects(TBaseRenderUnit* unit, const std::string& meshName, CMTreeClass* tree);
