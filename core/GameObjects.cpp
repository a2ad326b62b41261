/*
 * Forwards lookups to two bound function pointers; each is tested by itself, so one may be bound
 * without the other.
 */
#include "core/GameObjects.h"

namespace {
GameObjectTree& Tree() {
  static GameObjectTree t;
  return t;
}
}  // namespace

void SetGameObjectTree(const GameObjectTree& tree) { Tree() = tree; }

IGameObjectNode* FindGameObject(const std::string& path) {
  return Tree().findByPath ? Tree().findByPath(path) : nullptr;
}

IGameObjectNode* GameMeshTable() { return Tree().meshTable ? Tree().meshTable() : nullptr; }
