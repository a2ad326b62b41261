// The bodies as the player's collision sees them. The owner body answers its
// box and the other ships; every other body answers its bounding sphere, its
// world-space triangles and its collision event. The scene's physics ops of a
// render unit implement all three.
#pragma once
#include <cstdint>
#include <vector>

#include "core/eClasses.h"
#include "platform/d3dx9math.h"

class TBaseRenderUnit;

// {5357AA49-2E17-4A66-A766-80BFA62D33C8}
constexpr TGUID IID_IOwnerBRU = {0x5357AA49, 0x2E17, 0x4A66, {0xA7, 0x66, 0x80, 0xBF, 0xA6, 0x2D, 0x33, 0xC8}};
// {77B6C953-E78B-4934-B2D2-56016443DFC1}
constexpr TGUID IID_IOwnerBBInfo = {0x77B6C953, 0xE78B, 0x4934, {0xB2, 0xD2, 0x56, 0x01, 0x64, 0x43, 0xDF, 0xC1}};
// {4B8063A1-8306-43DD-828F-8B4D23810D67}
constexpr TGUID IID_ICollisionBRU = {0x4B8063A1, 0x8306, 0x43DD, {0x82, 0x8F, 0x8B, 0x4D, 0x23, 0x81, 0x0D, 0x67}};

class IOwnerBBInfo : public virtual IEngineObject {
 public:
  // The owner's world matrix with unit axes (its translation is the box
  // centre) and the half sizes of the box along the three axes.
  virtual void GetBB(D3DXMATRIX& matrix, D3DXVECTOR3& extents) = 0;

 protected:
  ~IOwnerBBInfo() = default;
};

// A body's world-space vertices and its triangle list (three indices a triangle).
struct TTriangleList {
  const D3DXVECTOR3* vertices = nullptr;
  const uint32_t* indices = nullptr;
  int32_t indexCount = 0;
  int32_t vertexCount = 0;
  // Every index is known to name one of the vertices (checked when the list
  // or the vertices last changed): readers may then skip their own check.
  bool indicesInRange = false;
};

class ICollisionBRU : public virtual IEngineObject {
 public:
  // The main bounding sphere in world space.
  virtual void GetBoundingSphere(D3DXVECTOR3& centre, float& radius) = 0;
  virtual TTriangleList GetTriangles() = 0;
  virtual void GetPosition(D3DXVECTOR3& out) = 0;
  // The unit's collision event, or null.
  virtual IEngineObject* GetCollisionEvent() = 0;
  // The render unit behind the body.
  virtual TBaseRenderUnit* GetBRU() = 0;

 protected:
  ~ICollisionBRU() = default;
};

class IOwnerBRU : public virtual IEngineObject {
 public:
  // Not supported: reported.
  virtual int32_t GetBRUListWithSpecFlag(std::vector<TBaseRenderUnit*>* list, uint32_t flags) = 0;
  // The engine's physics bodies without the owner's own unit; the count.
  virtual int32_t GetBRUList(std::vector<TBaseRenderUnit*>* list) = 0;
  // S_OK with the box source.
  virtual HRESULT GetBBInterface(IOwnerBBInfo*& out) = 0;
  virtual IEngineObject* GetCollisionEvent() = 0;
  virtual TBaseRenderUnit* GetBRU() = 0;

 protected:
  ~IOwnerBRU() = default;
};
