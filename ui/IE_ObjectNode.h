// Object and transform nodes: a control bound to one engine object (it
// releases itself when the object ends), and a control's rotation, spin and scale.
#pragma once
#include <cstdint>
#include <string>

#include "ui/IE_OpacityNode.h"

class TObjectNode : public TFlashNode {
  VL_NODE_CLASS(TObjectNode)

 public:
  // The bound object: a borrowed reference the node is subscribed to.
  IEngineObject* Object() const { return bound_; }
  // Subscribes to the new object and leaves the old one; null unbinds.
  void SetObject(IEngineObject* object);
  // Binds the game object at the dotted path; an empty path unbinds.
  void SetObjectByPath(const std::string& path);
  // The end of the bound object (messages 1 and 3) releases the node.
  void Message(IEngineObject* sender, int32_t code, int32_t param) override;
  void CopyTo(TSimpleNode* target) override;

 protected:
  ~TObjectNode() override;
  bool SetKey(const std::string& key, const std::string& value) override;
  bool GetKey(const std::string& key, std::string& value) override;

 private:
  // "OBJPOINTER": a handle text; faults for the object already bound and for a
  // handle that names no live engine object.
  void BindHandle(const std::string& text);

  IEngineObject* bound_ = nullptr;
};

inline constexpr float kUnturned = 3.14159274f;  // geometry turns by angle + pi

class TTransformNode : public TObjectNode {
  VL_NODE_CLASS(TTransformNode)

 public:
  float Angle() const { return angle_; }
  float Rotation() const { return rotation_; }
  float Scale() const { return scale_; }
  // Both store and invalidate the geometry every time.
  void SetAngle(float radians);
  void SetScale(float scale);
  // Adds the spin while the node is ticked.
  void Tick(int dt) override;
  bool TimersRunning() const override { return rotation_ != 0 || TObjectNode::TimersRunning(); }
  void CopyTo(TSimpleNode* target) override;

 protected:
  bool SetKey(const std::string& key, const std::string& value) override;
  bool GetKey(const std::string& key, std::string& value) override;

  float angle_ = kUnturned;
  float rotation_ = 0;  // radians per second
  float scale_ = 0;
};
