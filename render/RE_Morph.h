// The morpher: blends morph targets on the CPU into a result stream. Stream 0
// is the result (stream -1), 1 the base shape, then one per target, and last
// the texture-coordinate stream.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/eClasses.h"
#include "platform/d3d9.h"

struct CMAnimationTrackStruct;
class CMTreeClass;

class VertexStreamDataClass {
 public:
  // A null buffer is reported; the FVF comes from the buffer's description.
  void Init(int32_t stream, const std::string& name, const CMAnimationTrackStruct* track,
            IDirect3DVertexBuffer9* vb, UINT stride, UINT vertexCount);
  ~VertexStreamDataClass();

  UINT GetStride() const { return stride_; }
  DWORD GetFVF() const { return fvf_; }
  int32_t GetStream() const { return stream_; }
  IDirect3DVertexBuffer9* GetVertexBuffer() const { return vb_; }
  UINT GetVertexCount() const { return count_; }
  const std::string& GetName() const { return name_; }
  const CMAnimationTrackStruct* GetTrack() const { return track_; }
  void SetTrack(const CMAnimationTrackStruct* track) { track_ = track; }

 private:
  IDirect3DVertexBuffer9* vb_ = nullptr;  // a reference of its own
  UINT stride_ = 0;
  UINT count_ = 0;
  int32_t stream_ = 0;
  const CMAnimationTrackStruct* track_ = nullptr;
  std::string name_;
  DWORD fvf_ = 0;
};

class MorpherClass : public TEngineObject {
 public:
  const char* ClassName() const override { return "MorpherClass"; }
  void Free() override;

  void AddVertexStream(int32_t stream, UINT vertexCount, const std::string& name,
                       const CMAnimationTrackStruct* track, IDirect3DVertexBuffer9* vb, UINT stride);
  bool GetVertexData(int32_t index, VertexStreamDataClass*& out);
  int32_t GetStreamCount() const { return static_cast<int32_t>(streams_.size()); }
  void SetSource(const std::string& name, const CMTreeClass* model);
  void SetStreamSources();
  void SetStreamTracks(const CMTreeClass* animation);
  // Blends frame f of every animated target into the result stream.
  void CalcMAResultVertexBuffer(int32_t frame);

 private:
  std::vector<VertexStreamDataClass*> streams_;
  std::string sourceName_;
  const CMTreeClass* source_ = nullptr;
};
