#include "render/RE_VideoRenderer.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>

#include "core/SettingsRecord.h"
#include "core/Errors.h"
#include "core/logFile.h"
#include "core/misc.h"
#include "render/RE_GameEvents.h"
#include "platform/Platform.h"
#include "platform/VideoModule.h"
#include "render/RE_Buffers.h"
#include "render/RE_D3D.h"
#include "render/RE_RenderObject.h"
#include "render/RE_TextureMan.h"
#include "render/RE_TextureProperties.h"

namespace {

ClipSoundOutput& SoundOutput() {
  static ClipSoundOutput output{[](const std::string&) { return false; }, [] {}};
  return output;
}

// The quad turns depth, lighting, depth writes and clipping off after drawing (flag set 0x2002A).
constexpr uint64_t kQuadRestoreFlags = 0x2002A;
constexpr int32_t kQuadTechnique = 60;
constexpr float kQuadMipBias = -20.0f;
constexpr D3DCOLOR kQuadColor = 0x80FFFFFF;
// The end is reached when less than this is left, in seconds.
constexpr double kEndMargin = 1e-4;

// A RIFF wave file of 16-bit samples.
std::vector<uint8_t> WaveBytes(const std::vector<int16_t>& samples, int channels, int rate) {
  const uint32_t data = uint32_t(samples.size() * 2);
  std::vector<uint8_t> b;
  b.reserve(44 + data);  // the 44-byte header and the samples
  auto put = [&](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back(uint8_t(v >> (8 * i)));
  };
  auto tag = [&](const char* t) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(t[i]));
  };
  tag("RIFF");
  put(36 + data, 4);
  tag("WAVE");
  tag("fmt ");
  put(16, 4);
  put(1, 2);  // PCM
  put(uint32_t(channels), 2);
  put(uint32_t(rate), 4);
  put(uint32_t(rate * channels * 2), 4);
  put(uint32_t(channels * 2), 2);
  put(16, 2);
  tag("data");
  put(data, 4);
  const auto* bytes = reinterpret_cast<const uint8_t*>(samples.data());
  b.insert(b.end(), bytes, bytes + data);
  return b;
}

// Writes the clip's sound where the sound engine finds it (under the
// program folder); the name relative to that folder, or empty.
std::string CacheClipSound(const std::string& clip, const std::vector<int16_t>& samples, int channels, int rate) {
  const std::string relative = "cache/video/" + std::filesystem::path(clip).stem().string() + "_" +
                               Int64ToHex8(int64_t(std::hash<std::string>{}(clip) & 0xFFFFFFFF)) + ".wav";
  const std::string full = platform::ProgramFolder() + "/" + relative;
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(full).parent_path(), ec);
  const auto bytes = WaveBytes(samples, channels, rate);
  if (ec || !WriteFileReplacing(full, bytes.data(), bytes.size())) {
    WriteErrLog("VideoRendererClass.Load: cannot write the sound of " + clip + " to " + full);
    return "";
  }
  return relative;
}

}  // namespace

bool& VideoWideScreen() {
  static bool wide = false;
  return wide;
}

VideoRendererClass::VideoRendererClass() : ClamClass(nullptr) { InitTextureRenderer(); }

HRESULT VideoRendererClass::QueryInterface(const TGUID& iid, void** out) {
  if (out && iid == IID_IUpdatableInterface) {
    *out = static_cast<IUpdatableInterface*>(this);
    return S_OK;
  }
  return ClamClass::QueryInterface(iid, out);
}

void VideoRendererClass::InitTextureRenderer() {
  // The video library is the platform's video module, loaded on first use.
  texRen_ = platform::CreateTexRen();
  if (!texRen_) {
    std::string why;
    platform::VideoModule(&why);
    ReportError("VideoRendererClass.InitTextureRenderer: LoadLibrary(libvl_video.so): " + why, "mhl");
    return;
  }
  CheckHR(texRen_->Init(d3d, d3dd), "VideoRendererClass.InitTextureRenderer: TexRen.Init", "mhl");
  quad_ = new TRenderObject();
  quad_->Init(D3DPOOL_MANAGED, 0, kQuadRestoreFlags, RO_SCREENQUAD, 0, 1, D3DUSAGE_WRITEONLY);
  ROMaterialClass* m = quad_->GetMaterial(0);
  m->SetTwoSided(true);
  m->SetPrimitiveCount(2);
  m->SetTexturingTechnique(kQuadTechnique);
  TexturePropertiesClass* stage = m->GetTextureProp(0);
  stage->SetFilters(D3DTEXF_POINT, D3DTEXF_POINT, D3DTEXF_NONE);
  stage->SetMipLODBias(kQuadMipBias);
  SetScreenRect(0, 0, 0, 0);
  TextureManager().AddTexture("VideoRenderer_" + GetHexID() + ".avi", texRen_->GetTexture(), node_);
  m->SetStageTexture(0, node_);
}

void VideoRendererClass::Free() {
  StopTicks();
  onEnd_ = nullptr;
  control_ = nullptr;
  position_ = nullptr;
  seeking_ = nullptr;
  if (quad_) quad_->Free();
  quad_ = nullptr;
  node_ = nullptr;  // the texture manager's; it keeps its nodes
  SafeRelease(texRen_);
  ClamClass::Free();
}

void VideoRendererClass::StartTicks() {
  if (ticking_ || !GlobalUpdater()) return;
  GlobalUpdater()->AddClient(this);
  ticking_ = true;
}

void VideoRendererClass::StopTicks() {
  if (!ticking_) return;
  if (GlobalUpdater()) GlobalUpdater()->RemoveClient(this);
  ticking_ = false;
}

void VideoRendererClass::FireEnd() {
  if (onEnd_) onEnd_->Event();
}

void VideoRendererClass::Load(const std::string& file) {
  missing_ = true;
  if (!platform::FileExists(file)) {
    WriteErrLog("VideoRendererClass.Load: not FileExists(" + file + ")");
    return;
  }
  file_ = file;
  if (FAILED(texRen_->Load(file))) {
    WriteErrLog("VideoRendererClass.Load: TexRen.Load(" + file + ")");
    return;
  }
  missing_ = false;
  soundFile_.clear();
  std::vector<int16_t> samples;
  int channels = 0, rate = 0;
  if (texRen_->GetSound(samples, channels, rate) && !samples.empty())
    soundFile_ = CacheClipSound(file, samples, channels, rate);
  Stop();
  control_ = texRen_->GetMediaControl();
  position_ = texRen_->GetMediaPosition();
  seeking_ = texRen_->GetMediaSeeking();
  if (seeking_) {
    for (const TGUID* format :
         {&TIME_FORMAT_MEDIA_TIME, &TIME_FORMAT_FRAME, &TIME_FORMAT_BYTE, &TIME_FORMAT_FIELD, &TIME_FORMAT_NONE}) {
      if (FAILED(seeking_->SetTimeFormat(format))) continue;
      DWORD caps = 0;
      CheckHR(seeking_->GetCapabilities(&caps), "fMediaSeeking.GetCapabilities", "mhl");
    }
  }
  // The texture is the clip's own now; the quad's node shows it.
  if (node_) node_->SetTexture(texRen_->GetTexture());
  CheckHR(texRen_->Render(), "VideoRendererClass.Load: TexRen.Render AV (possible invalid video res)", "mhl");
  Stop();
}

void VideoRendererClass::Play() {
  if (missing_) {
    // Nothing to play: the clip is over at once.
    FireEnd();
    return;
  }
  if (!control_) return;
  control_->Run();
  position_->put_CurrentPosition(0);
  gameMs_ = 0;
  running_ = true;
  // A clip started before the sound engine exists (a texture of the first
  // scene) gets its sound at its first tick with an engine.
  soundPending_ = !soundFile_.empty();
  PlaySound();
  StartTicks();
}

void SetClipSoundOutput(const ClipSoundOutput& output) {
  SoundOutput() = output;
  if (!output.play) SoundOutput().play = [](const std::string&) { return false; };
  if (!output.stop) SoundOutput().stop = [] {};
}

void VideoRendererClass::PlaySound() {
  if (!soundPending_ || !SoundOutput().play(soundFile_)) return;
  soundPending_ = false;
}

void VideoRendererClass::StopSound() {
  soundPending_ = false;
  if (!soundFile_.empty()) SoundOutput().stop();
}

void VideoRendererClass::Stop() {
  if (!control_) {
    StopTicks();
    return;
  }
  control_->GetState(1, &mediaState_);
  if (mediaState_ == State_Stopped) return;
  control_->StopWhenReady();
  position_->put_CurrentPosition(0);
  running_ = false;
  StopSound();
  FireEnd();
  StopTicks();
}

void VideoRendererClass::Pause() {
  if (!control_) return;
  control_->Pause();
  running_ = false;
  StopSound();
}

void VideoRendererClass::Render() {
  if (!texRen_ || !visible_) return;
  texRen_->Render();
  // The quad's texture range reaches the picture's very edges: read clamped,
  // so the edge rows do not wrap round to the picture's other side.
  DWORD address[2] = {D3DTADDRESS_WRAP, D3DTADDRESS_WRAP};
  if (d3dd) {
    d3dd->GetSamplerState(0, D3DSAMP_ADDRESSU, &address[0]);
    d3dd->GetSamplerState(0, D3DSAMP_ADDRESSV, &address[1]);
    d3dd->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    d3dd->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
  }
  quad_->Draw();
  if (d3dd) {
    d3dd->SetSamplerState(0, D3DSAMP_ADDRESSU, address[0]);
    d3dd->SetSamplerState(0, D3DSAMP_ADDRESSV, address[1]);
  }
}

double VideoRendererClass::GetPosition() {
  REFTIME t = 0;
  if (position_) position_->get_CurrentPosition(&t);
  return t;
}

double VideoRendererClass::GetDuration() {
  REFTIME t = 0;
  if (position_) position_->get_StopTime(&t);
  return t;
}

void VideoRendererClass::SetPosition(double seconds) {
  if (!position_) return;
  const double at = std::clamp(seconds, 0.0, GetDuration());
  position_->put_CurrentPosition(at);
  gameMs_ = at * 1000.0;
}

void VideoRendererClass::SetOnEnd(IEngineObject* object) {
  void* p = nullptr;
  onEnd_ = object && object->QueryInterface(IID_IGameEvent, &p) == S_OK ? static_cast<IGameEvent*>(p) : nullptr;
}

IDirect3DTexture9* VideoRendererClass::GetTexture() { return texRen_ ? texRen_->GetTexture() : nullptr; }

void VideoRendererClass::Update(float ms) {
  if (!position_) return;
  try {
    PlaySound();
    texRen_->Render();
    // The end is a fact of the game's clock: the picture follows the clip's
    // own clock, but the clip ends at the tick its duration was played.
    if (running_ && ms > 0) gameMs_ += ms;
    if (GetDuration() - gameMs_ / 1000.0 >= kEndMargin) return;
    if (loop_) {
      SetPosition(0);
      Play();
    } else if (onEnd_) {
      FireEnd();
      StopTicks();
    }
  } catch (const EEngineError&) {
    ReportError("VideoRendererClass._Tick: " + file_, "mhl");
  }
}

void VideoRendererClass::SetScreenRect(float left, float top, float width, float height) {
  if (node_) node_->SetTexture(texRen_->GetTexture());
  // The picture is flipped, and its v range widened or narrowed by the screen's width scale.
  const float off = VideoWideScreen() ? 0.0f : 0.5f - 0.5f * InterfaceScaleX;
  const TVertexXyzrhwDiffuseSpecularTex1 v[4] = {
      {left, top + height, 0.9f, 1.0f, kQuadColor, 0, 0.0f, -off},
      {left, top, 0.9f, 1.0f, kQuadColor, 0, 0.0f, 1.0f + off},
      {left + width, top + height, 0.9f, 1.0f, kQuadColor, 0, 1.0f, -off},
      {left + width, top, 0.9f, 1.0f, kQuadColor, 0, 1.0f, 1.0f + off}};
  void* data = nullptr;
  if (SUCCEEDED(quad_->LockVertices(data, 0, 4, 0)) && data) {
    std::memcpy(data, v, sizeof v);
    quad_->UnlockVertices();
  }
}

IDirect3DTexture9* MakeVideoTexture(const std::string& file, IEngineObject*& renderer) {
  auto* video = new VideoRendererClass();
  video->Load(file);
  video->SetLoop(true);
  video->Play();
  IDirect3DTexture9* texture = video->GetTexture();
  texture->AddRef();
  renderer = video;
  return texture;
}
