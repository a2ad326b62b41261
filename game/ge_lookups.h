// A game object's parts read by name, and new parameters made under a node: the helpers the game's
// files share (and the interface's, which reads the same parts).
#pragma once

#include <cstdint>
#include <string>

#include "game/ge_fractions.h"
#include "game/ge_params.h"
#include "game/ge_sceneobject.h"
#include "render/RE_BaseRenderUnit.h"

// The fraction a game object's "fraction" link leads to; none for no object or no link.
inline TFraction* FractionOf(TBaseGameObject* object) {
  auto* link = object ? dynamic_cast<TFractionLink*>(object->Find("fraction")) : nullptr;
  return link ? link->Fraction() : nullptr;
}

// The value of a node's child parameter of that name; 0 or empty when there is none of that kind.
inline int32_t IntOf(TBaseGameObject* node, const char* name) {
  auto* i = dynamic_cast<TGameObjectIntParam*>(node ? node->Find(name) : nullptr);
  return i ? i->Value() : 0;
}
inline float FloatOf(TBaseGameObject* node, const char* name) {
  auto* f = dynamic_cast<TGameObjectSubParam*>(node ? node->Find(name) : nullptr);
  return f ? f->Value() : 0.0f;
}
inline std::string TextOf(TBaseGameObject* node, const char* name) {
  auto* t = dynamic_cast<TGameObjectStringParam*>(node ? node->Find(name) : nullptr);
  return t ? t->Value() : std::string();
}

// The render unit of a scene object; none for any other object.
inline TBaseRenderUnit* UnitOf(TEngineObject* object) {
  auto* so = dynamic_cast<TBaseGameSceneObject*>(object);
  return so ? so->GetBRUHex() : nullptr;
}
// The render unit of a scene object, or the object itself when it is a render unit.
inline TBaseRenderUnit* UnitOrSelf(TEngineObject* object) {
  if (auto* so = dynamic_cast<TBaseGameSceneObject*>(object)) return so->GetBRUHex();
  return dynamic_cast<TBaseRenderUnit*>(object);
}

// A new parameter of that name under the node.
inline TGameObjectStringParam* Text(const char* name, TBaseGameObject* parent) {
  return new TGameObjectStringParam(name, parent);
}
inline TGameObjectIntParam* Int(const char* name, TBaseGameObject* parent) { return new TGameObjectIntParam(name, parent); }
inline TGameObjectSubParam* Float(const char* name, TBaseGameObject* parent) { return new TGameObjectSubParam(name, parent); }
