/*
 * Keeps a lamp sprite at a moving point and, when a shield is given, at the shield's intensity.
 * CreateFromLua builds the lamp as a child of the template, CreateCopy finds the copied lamp among
 * the new children, and SetFromDescStruct attaches the position source and the shield. PreRender
 * then reads both and updates the lamp, while Message ends the glow when either reports itself
 * lost. Tick does nothing, so the movement depends on PreRender being called.
 */
#include "fx/FX_Glow.h"

#include "core/LuaAdapter.h"
#include "core/misc.h"
#include "core/GameIniTable.h"
#include "render/RE_D3D.h"
#include "render/RE_TEngine.h"
#include "scene/RE_DynamicPosition.h"
#include "scene/RE_Lamp.h"
#include "core/LuaEval.h"

void FXGlowClass::Init(TBaseRenderUnit* parent) {
  FXBaseClass::Init(parent);
  _Include(BRU_FX | BRU_BLENDED);
  lamp_ = nullptr;
  shield_ = nullptr;
  color_ = 0xFFFFFFFF;
}

void FXGlowClass::DropShield() {
  if (!shield_) return;
  IColorInterface* s = shield_;
  // Cleared before unsubscribing, so a message sent back during the removal no longer matches the
  // shield.
  shield_ = nullptr;
  RemoveMutualSubscriber(s);
}

void FXGlowClass::DropSource() {
  // The source was made for the glow: it releases itself with the glow.
  SetPositionSourceObject(nullptr);
}

void FXGlowClass::Free() {
  DropShield();
  DropSource();
  lamp_ = nullptr;
  FXBaseClass::Free();
}

void FXGlowClass::Message(IEngineObject* sender, int32_t code, int32_t param) {
  // Both matches are worked out before anything is dropped, because dropping clears the pointers
  // they are read from.
  IDynamicTargetPosition* source = PositionSource();
  const bool fromSource = source && sender && source->GetSelf() == sender->GetSelf();
  const bool fromShield = shield_ && sender && shield_->GetSelf() == sender->GetSelf();
  if (code == EM_SENDER_IS_NO_LONGER_EXISTS) {
    // A shield that is gone is only forgotten, with no call made on it; the glow itself stays.
    if (fromShield) shield_ = nullptr;
    if (fromSource) SetPositionSourceObject(nullptr);
  } else if (code == EM_TARGET_LOST && (fromSource || fromShield)) {
    MarkForRelease();
    if (fromShield) DropShield();
    if (fromSource) DropSource();
  }
  if (lamp_ && sender && sender->GetSelf() == lamp_->GetSelf() && code == EM_SENDER_IS_NO_LONGER_EXISTS) lamp_ = nullptr;
  FXBaseClass::Message(sender, code, param);
}

TBaseRenderUnit* FXGlowClass::CreateCopy(TBRUClass cls, TBaseRenderUnit* parent) {
  TBaseRenderUnit* c = FXBaseClass::CreateCopy(cls, parent);
  auto* g = dynamic_cast<FXGlowClass*>(c);
  if (!g) return c;
  g->color_ = color_;
  // The lamp came along with the children: the first lamp child.
  if (const auto* children = g->Children())
    for (TBaseRenderUnit* child : *children)
      if (auto* lamp = dynamic_cast<TLampClass*>(child)) {
        // The copy needs its own lamp; the template's pointer would tie it to another unit's
        // child.
        g->lamp_ = lamp;
        lamp->SetSize(lamp->GetBaseSize());
        break;
      }
  return c;
}

void FXGlowClass::CreateFromLua(const std::string& name) {
  FXBaseClass::CreateFromLua(name);
  const std::string entry = "fx[" + LuaQuote(name) + "]";
  auto value = [&](const char* key) { return EvalLuaString(entry + "." + key); };
  lamp_ = AddLamp(this, "glowlamp", D3DXVECTOR3(0, 0, 0), 10);
  const std::string size = value("size"), color = value("color");
  lamp_->SetBaseSize(ads2f(size, "FXGlowClass.CreateFromLua: size: " + size + " for " + name));
  color_ = static_cast<uint32_t>(ads2i("$" + color, "FXGlowClass.CreateFromLua: color: " + color + " for " + name));
  lamp_->SetColor(color_);
  lamp_->SetStaticMode();
  lamp_->SetIntensity(1);
  const std::string texture = value("texture");
  if (!texture.empty()) {
    lamp_->SetTexture(texture);
    SetTexture(texture);
  }
}

void FXGlowClass::SetFromDescStruct(const FXDescrStruct* d) {
  // With poor effects the glow gets neither source nor shield.
  if (!d || IniParamInt("poorfx") == 1) return;
  if (d->glow.shield) {
    IColorInterface* c = nullptr;
    if (d->glow.shield->QueryInterface(IID_IColorInterface, reinterpret_cast<void**>(&c)) == S_OK && c) {
      shield_ = c;
      // Message relies on this link to hear of the shield's end.
      AddMutualSubscriber(c);
    }
  }
  if (d->glow.target) SetPositionSourceObject(DynamicPositionClass::Init(this, "", d->glow.target));
}

void FXGlowClass::PreRender() {
  if (IDynamicTargetPosition* source = PositionSource()) {
    D3DXVECTOR3 at;
    source->GetPosition(at);
    SetPosition(at);
    TBaseRenderUnit* parent = Parent();
    SmartTransform(parent && parent != EngineRoot() ? &parent->WorldMatrix() : nullptr);
  }
  if (lamp_) {
    D3DXMATRIX t;
    GetTransformMatrix(t);
    // The lamp is moved after the glow's own position is set, or it would trail one frame behind.
    lamp_->SmartTransform(&t);
    if (shield_) lamp_->SetIntensity(shield_->GetIntensity());
  }
  FXBaseClass::PreRender();
}

void FXGlowClass::RenderSelf() {
  if (d3dd) d3dd->SetTransform(D3DTS_WORLD, &WorldMatrix());
}
