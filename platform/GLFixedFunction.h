// The fixed-function pipeline of the device emulated in generated GLSL: a
// state key describes everything that changes the program's code; one
// program is generated, compiled and cached per key.
#pragma once
#include <epoxy/gl.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

#include "platform/GLFormats.h"
#include "platform/d3d9state.h"

namespace platform {

struct FFStage {
  uint8_t colorOp, colorArg0, colorArg1, colorArg2;
  uint8_t alphaOp, alphaArg0, alphaArg1, alphaArg2;
  uint8_t resultArg;
  uint8_t texSet;       // texture coordinate set read
  uint8_t texGen;       // D3DTSS_TCI_* >> 16
  uint8_t hasTexture;
  uint8_t transform;    // D3DTTFF count, 0 when off
  uint8_t projected;
  uint8_t shaderCoords; // a pixel shader reads this stage's coordinates
};

// All bytes take part in hashing and comparison: build it zeroed.
struct FFKey {
  uint8_t rhw, hasNormal, hasPointSize, hasDiffuse, hasSpecular;
  uint8_t texSize[8];
  uint8_t lighting, normalize, localViewer, specularEnable, colorVertex;
  uint8_t diffuseSrc, ambientSrc, specularSrc, emissiveSrc;
  uint8_t lightTypes[kMaxActiveLights];  // of the enabled lights in order; 0 ends the list
  uint8_t fogEnable, fogVertexMode, fogTableMode, rangeFog;
  uint8_t points, pointSprite, pointScale, flat;
  uint8_t clipPlanes;
  uint8_t alphaTest, alphaFunc;
  uint8_t stageCount;
  FFStage stages[kMaxTextureStages];
  uint8_t shaderId[4];  // the pixel shader in place of the fragment stage; all 0 for none
  uint8_t vertexShaderId[4];  // the vertex shader in place of the vertex stage; all 0 for none

  bool operator==(const FFKey& o) const;
  size_t Hash() const;
};

// Fills the key from the device state for a layout and primitive type.
void BuildKey(const D3DDeviceState& s, const VertexLayout& layout, bool points, const bool stageHasTexture[],
              FFKey& key);

// Extends the key's stages to count, whether or not their colour operation
// is on, for a pixel shader that reads their coordinates and textures.
void ExtendStages(const D3DDeviceState& s, const VertexLayout& layout, const bool stageHasTexture[], int count,
                  FFKey& key);

// The two GLSL sources of a key (exposed for tests).
std::string VertexShaderSource(const FFKey& key);
std::string FragmentShaderSource(const FFKey& key);
// The fragment stage's last steps on `vec4 current`: alpha test and fog.
std::string FragmentEpilogue(const FFKey& key);

// Uniform locations of a linked program.
struct FFUniforms {
  GLint worldViewProj, worldView, normalMatrix, viewport, halfPixel;
  GLint matDiffuse, matAmbient, matSpecular, matEmissive, matPower, ambient;
  GLint lightDiffuse, lightSpecular, lightAmbient, lightPosition, lightDirection, lightAttenuation, lightSpot;
  GLint fogParams, fogColor, point, pointScale, clipPlanes, texMatrix;
  GLint tfactor, alphaRef, stageConst;
  GLint psConst;
  GLint vsConst, vsInt, vsBool;
};

struct FFProgram {
  GLuint program = 0;
  FFUniforms u{};
  // Versions of the uniform groups last uploaded to this program.
  uint64_t versions[16] = {};
};

class FFProgramCache {
 public:
  ~FFProgramCache();
  // The program of the key, compiled on first use; null when compiling failed.
  // A key with a pixel shader takes its fragment source from the callback,
  // a key with a vertex shader its vertex source.
  FFProgram* Get(const FFKey& key, std::string* error = nullptr,
                 const std::function<std::string()>& fragmentSource = {},
                 const std::function<std::string()>& vertexSource = {});
  size_t Size() const { return programs_.size(); }
  // Drops every program and compiled shader (the context is current).
  void Clear();

 private:
  struct KeyHash {
    size_t operator()(const FFKey& k) const { return k.Hash(); }
  };
  struct SourceHash {
    size_t operator()(const std::pair<GLenum, std::string>& s) const {
      return std::hash<std::string>()(s.second) ^ s.first;
    }
  };
  // The compiled shader of a stage's source, compiled on first use; 0 when compiling failed.
  GLuint Shader(GLenum type, const std::string& source, std::string* error);
  std::unordered_map<FFKey, std::unique_ptr<FFProgram>, KeyHash> programs_;
  std::unordered_map<std::pair<GLenum, std::string>, GLuint, SourceHash> shaders_;
};

}  // namespace platform
