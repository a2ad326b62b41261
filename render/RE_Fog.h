// Vertex fog of a render object: settings read from the Lua `mesh` table,
// turned into tagged entries of the object's render-state lists.
#pragma once
#include <string>

#include "core/eClasses.h"
#include "platform/d3d9.h"

class IRenderStatesInterface;
class INameInterface;

// {2D7A41C3-9E0B-4A5F-8C61-7B3E2F9D0A14}
constexpr TGUID IID_IFogOperationsInterface = {0x2D7A41C3, 0x9E0B, 0x4A5F,
                                               {0x8C, 0x61, 0x7B, 0x3E, 0x2F, 0x9D, 0x0A, 0x14}};

// Virtual inheritance lets a class that combines several such interfaces share a single
// IEngineObject base.
class IFogOperationsInterface : public virtual IEngineObject {
 public:
  virtual void Apply() = 0;
  virtual void Remove() = 0;
  virtual void NextMode() = 0;
  virtual void AddDensity(float x) = 0;
  virtual void AddDistance(float x) = 0;
  virtual void FogLoadFromLua(const std::string& mesh, const std::string& sub) = 0;
  virtual void DumpToLog() = 0;

 protected:
  // Protected, so outside code cannot delete a fog through a pointer to this interface.
  ~IFogOperationsInterface() = default;
};

// The field defaults already describe a black exponential fog, so the settings are complete before
// FogLoadFromLua runs.
class FogClass : public TEngineObject, public IFogOperationsInterface {
 public:
  const char* ClassName() const override { return "FogClass"; }
  HRESULT QueryInterface(const TGUID& iid, void** out) override;
  // Subscribes to both; an empty render-state reference is reported.
  void Init(IRenderStatesInterface* states, INameInterface* owner);
  void Message(IEngineObject* sender, int32_t code, int32_t param) override;
  void Free() override;

  void Apply() override;
  void Remove() override;
  void NextMode() override;
  void AddDensity(float x) override;
  void AddDistance(float x) override;
  void FogLoadFromLua(const std::string& mesh, const std::string& sub) override;
  void DumpToLog() override;

  // "fog" + the hexadecimal id.
  std::string Tag();
  D3DFOGMODE Mode() const { return mode_; }
  DWORD Color() const { return color_; }
  float Start() const { return start_; }
  float End() const { return end_; }
  float Density() const { return density_; }
  // Changes just the stored colour; nothing is written to the render-state lists here.
  void SetColor(DWORD c) { color_ = c; }

 private:
  std::string OwnerName();

  // Direct3D reads the density in the exponential modes and the start and end distances in
  // D3DFOG_LINEAR, so under this default the two distances have no effect.
  D3DFOGMODE mode_ = D3DFOG_EXP;
  DWORD color_ = 0;
  float start_ = 0;
  float end_ = 4050.0f;
  // In D3DFOG_EXP the share of the object's own colour left at distance d is exp(-d * density): at
  // 4050 that is exp(-0.243), about 0.78.
  float density_ = 0.00006f;
  IRenderStatesInterface* states_ = nullptr;
  INameInterface* owner_ = nullptr;
};
