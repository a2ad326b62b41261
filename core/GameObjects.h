// The game's object tree as the engine reads it: named nodes with a value,
// read as text or as a number, and named children (a mesh description and its
// parameters, the game object of a planet). The game's objects
// (TBaseGameObject) are such nodes; the game binds where the engine finds
// them at start-up (BindEngineServices). Unbound, nothing is found.
#pragma once
#include <string>

class IGameObjectNode {
 public:
  // The child of that name (the last of several), or null. Lists that build
  // their entries on first use (the mesh table) build it.
  virtual IGameObjectNode* Find(const std::string& name) const = 0;
  // The value as text ("" for a node without one).
  virtual std::string stringValue() = 0;
  // The value as a number (0 for a node without one).
  virtual float singleValue() = 0;

 protected:
  ~IGameObjectNode() = default;
};

// Where the engine finds the game's nodes. Both answer borrowed references.
struct GameObjectTree {
  // The node at a dotted path below the root "_G" ("obj.ship1"), or null.
  IGameObjectNode* (*findByPath)(const std::string& path) = nullptr;
  // The global list "mesh" of mesh descriptions that start-up made, or null.
  IGameObjectNode* (*meshTable)() = nullptr;
};
void SetGameObjectTree(const GameObjectTree& tree);

// The game object at a dotted path below "_G", or null.
IGameObjectNode* FindGameObject(const std::string& path);
// The mesh table "mesh", or null before the game made it.
IGameObjectNode* GameMeshTable();
