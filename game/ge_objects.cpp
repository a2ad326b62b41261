#include "game/ge_objects.h"

#include <algorithm>

TBaseGameObject::TBaseGameObject(const std::string& name, TBaseGameObjectList* parent)
    : name_(name), parent_(parent) {
  if (parent) parent->AddChild(this);
}

void TBaseGameObjectList::RemoveChild(TBaseGameObject* child) { std::erase(children_, child); }

TBaseGameObject* TBaseGameObjectList::Find(const std::string& name) const {
  for (auto* c : children_)
    if (c->Name() == name) return c;
  return nullptr;
}

void TBaseGameObjectList::Tick(float dt) {
  auto copy = children_;
  for (auto* c : copy) c->Tick(dt);
}

std::string tGameIniTable::GetParam(const std::string& name) const {
  auto it = params_.find(name);
  return it == params_.end() ? std::string() : it->second;
}

TGlobalObjects*& GameRoot() {
  static TGlobalObjects* r = nullptr;
  return r;
}

TBaseGameObject* GameList(const std::string& name) { return GameRoot() ? GameRoot()->Find(name) : nullptr; }
