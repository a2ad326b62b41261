/*
 * Ties an interface node to one engine object and, a class further down, gives it an angle, a spin
 * and a scale. Binding goes through SetObject, which keeps the node's subscription in step with
 * bound_, so that news of the object's end arrives in Message and retires the node. Properties
 * arrive as text in SetKey, where each class handles its own keys and hands the rest to its base.
 */
#include "ui/IE_ObjectNode.h"

#include <exception>

#include "core/Errors.h"
#include "core/Handles.h"
#include "core/misc.h"
#include "game/ge_objects.h"
#include "ui/IE_iTools.h"

TObjectNode::~TObjectNode() {
  // A node freed while bound leaves the object's subscribers, which would
  // otherwise message freed memory.
  if (bound_) bound_->RemoveSubscriber(this);
}

// Null unbinds. Setting the object already bound returns early, so the node is not subscribed to
// it twice.
void TObjectNode::SetObject(IEngineObject* object) {
  if (object == bound_) return;
  if (bound_) bound_->RemoveSubscriber(this);
  if (object) object->AddSubscriber(this);
  bound_ = object;
}

void TObjectNode::SetObjectByPath(const std::string& path) {
  SetObject(path.empty() ? nullptr : GetObjectByPath(path));
}

// Text that does not parse throws before the binding changes, and SetKey turns that into a
// property fault.
void TObjectNode::BindHandle(const std::string& text) {
  uint32_t handle = 0;
  if (!ParseHandleText(text, handle)) throw EEngineError("'" + text + "' is not a valid integer value");
  TEngineObject* object = HandleRegistry().Resolve(handle);
  if (object && object == bound_)
    iTools()->ReportError("TObjectNode.SetProperty: Try to create double ActiveHelper by name " + Name(),
                          NodeFault::EndsGame);
  else if (!object)
    iTools()->ReportError("TActiveHelper.SetProperty: ( iobj as IEngineObject) = nil", NodeFault::EndsGame);
  SetObject(object);
}

void TObjectNode::Message(IEngineObject* sender, int32_t code, int32_t param) {
  // The ended object is matched by GetSelf, not by comparing the interface pointers themselves.
  if ((code == EM_SENDER_IS_NO_LONGER_EXISTS || code == EM_SENDER_IS_DELETED) && bound_ && sender &&
      sender->GetSelf() == bound_->GetSelf()) {
    Release();
    // A search for the old name no longer matches this node.
    SetName("deleted_" + Name());
    enabled_ = false;
    // With bound_ null, the destructor will not reach for the ended object.
    SetObject(nullptr);
  }
  TFlashNode::Message(sender, code, param);
}

void TObjectNode::CopyTo(TSimpleNode* target) {
  TFlashNode::CopyTo(target);
  // The copy subscribes for itself, so either node can go without unbinding the other.
  if (auto* t = dynamic_cast<TObjectNode*>(target)) t->SetObject(bound_);
}

bool TObjectNode::SetKey(const std::string& key, const std::string& value) {
  try {
    if (key == "OBJPOINTER") return BindHandle(value), true;
    if (key == "--") return true;
  } catch (const std::exception&) {
    PropertyFault("TObjectNode", false, key, value);
    return true;
  }
  return TFlashNode::SetKey(key, value);
}

bool TObjectNode::GetKey(const std::string& key, std::string& value) {
  if (key == "--") return true;
  return TFlashNode::GetKey(key, value);
}

void TTransformNode::SetAngle(float radians) {
  angle_ = radians;
  Invalidate(true);
}

void TTransformNode::SetScale(float scale) {
  scale_ = scale;
  Invalidate(true);
}

void TTransformNode::Tick(int dt) {
  TObjectNode::Tick(dt);
  // dt is in milliseconds and rotation_ in radians per second: ROTATION 50 is stored as 0.5, and a
  // tick of 20 ms adds 0.01.
  if (Ticked() && rotation_ != 0) SetAngle(angle_ + rotation_ * static_cast<float>(dt) / 1000.0f);
}

void TTransformNode::CopyTo(TSimpleNode* target) {
  TObjectNode::CopyTo(target);
  auto* t = dynamic_cast<TTransformNode*>(target);
  if (!t) return;
  t->SetAngle(angle_);
  t->rotation_ = rotation_;
  if (rotation_ != 0) t->NoteTickWork();
  t->SetScale(scale_);
}

bool TTransformNode::SetKey(const std::string& key, const std::string& value) {
  try {
    if (key == "ANGLE") return SetAngle(ads2f(value, "TTransformNode.SetProperty")), true;
    if (key == "ROTATION") {
      rotation_ = static_cast<float>(IntValue(value)) / 100.0f;
      if (rotation_ != 0) NoteTickWork();
      return true;
    }
    if (key == "SCALE") return SetScale(ads2f(value, "TTransformNode.SetProperty")), true;
  } catch (const std::exception&) {
    PropertyFault("TTransformNode", false, key, value);
    return true;
  }
  return TObjectNode::SetKey(key, value);
}

bool TTransformNode::GetKey(const std::string& key, std::string& value) {
  if (key == "ANGLE") return value = FloatToGeneralStr(angle_), true;
  if (key == "SCALE") return value = FloatToGeneralStr(scale_), true;
  return TObjectNode::GetKey(key, value);
}
