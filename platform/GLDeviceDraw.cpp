/*
 * Turns Direct3D 9 draw calls into OpenGL draws, sending GL what has changed since the last one. A
 * draw first runs PrepareDraw, which settles viewport, render states, program, uniforms and
 * textures in that order, then SetupAttributes for the vertex input, then the GL draw itself. The
 * setters leave recorded values, dirty flags and group versions behind, and these are compared and
 * cleared here. Unindexed draws from a vertex buffer go through a queue that can merge them, which
 * is why BeforeGLChange comes ahead of state changes. Draws from user memory are copied into
 * streaming buffers first.
 */
#include "platform/GLDevice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/GLMatrix.h"
#include "platform/GLStates.h"

namespace platform {

// ---- Drawing ----

void GLDevice::ApplyViewport() {
  // D3D counts Y from the top and GL from the bottom. The value goes through unflipped, as the
  // scissor's does, so the viewport's row 0 is GL's row 0.
  const D3DVIEWPORT9& v = state_.viewport;
  glViewport(GLint(v.X), GLint(v.Y), GLsizei(v.Width), GLsizei(v.Height));
  glDepthRange(v.MinZ, v.MaxZ);
  viewportDirty_ = false;
}

void GLDevice::ApplyGLState() {
  const DWORD* rs = state_.rs;
  // The mask is taken and cleared up front. Each group below acts only if its bit is set;
  // otherwise GL keeps what it had.
  uint32_t dirty = glDirty_;
  glDirty_ = 0;
  // Blending.
  if (!(dirty & kGLBlend)) {
  } else if (rs[D3DRS_ALPHABLENDENABLE]) {
    glEnable(GL_BLEND);
    // All GLBlend calls below share this flag, so the blend colour is sent once if any factor
    // needs it and not at all otherwise.
    bool constant = false;
    GLenum src = GLBlend(rs[D3DRS_SRCBLEND], constant), dst = GLBlend(rs[D3DRS_DESTBLEND], constant);
    // The both-alpha factors set source and destination together.
    if (rs[D3DRS_SRCBLEND] == D3DBLEND_BOTHSRCALPHA) src = GL_SRC_ALPHA, dst = GL_ONE_MINUS_SRC_ALPHA;
    if (rs[D3DRS_SRCBLEND] == D3DBLEND_BOTHINVSRCALPHA) src = GL_ONE_MINUS_SRC_ALPHA, dst = GL_SRC_ALPHA;
    if (rs[D3DRS_SEPARATEALPHABLENDENABLE]) {
      GLenum sa = GLBlend(rs[D3DRS_SRCBLENDALPHA], constant), da = GLBlend(rs[D3DRS_DESTBLENDALPHA], constant);
      glBlendFuncSeparate(src, dst, sa, da);
      glBlendEquationSeparate(GLBlendOp(rs[D3DRS_BLENDOP]), GLBlendOp(rs[D3DRS_BLENDOPALPHA]));
    } else {
      glBlendFunc(src, dst);
      glBlendEquation(GLBlendOp(rs[D3DRS_BLENDOP]));
    }
    if (constant) {
      float c[4];
      ColorOf(rs[D3DRS_BLENDFACTOR], c);
      glBlendColor(c[0], c[1], c[2], c[3]);
    }
  } else {
    glDisable(GL_BLEND);
  }
  // Depth.
  if (dirty & kGLDepth) {
    // The test needs a depth surface as well as the state, so a change of depth_ matters to this
    // group and to stencil as much as a render state does.
    if (depth_ && rs[D3DRS_ZENABLE] != D3DZB_FALSE) {
      glEnable(GL_DEPTH_TEST);
      glDepthFunc(GLCompare(rs[D3DRS_ZFUNC]));
    } else {
      glDisable(GL_DEPTH_TEST);
    }
    // GL writes no depth while the test is disabled, so the mask has an effect only when the
    // branch above enabled it.
    glDepthMask(rs[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
  }
  if (dirty & kGLRaster) ApplyRaster();
  if (dirty & kGLColorMask) {
    // D3D's bits 0 to 3 are red, green, blue and alpha, the order glColorMask takes. A value of 7
    // writes the colours and leaves alpha alone.
    DWORD cw = rs[D3DRS_COLORWRITEENABLE];
    glColorMask(cw & 1 ? GL_TRUE : GL_FALSE, cw & 2 ? GL_TRUE : GL_FALSE, cw & 4 ? GL_TRUE : GL_FALSE,
                cw & 8 ? GL_TRUE : GL_FALSE);
  }
  if (!(dirty & kGLScissor)) {
  } else if (rs[D3DRS_SCISSORTESTENABLE]) {
    glEnable(GL_SCISSOR_TEST);
    // D3D gives edges and GL wants a size: left 10 and right 110 make a width of 100. An inverted
    // rectangle becomes size 0, because GL rejects negative sizes.
    glScissor(scissor_.left, scissor_.top, std::max(0, scissor_.right - scissor_.left),
              std::max(0, scissor_.bottom - scissor_.top));
  } else {
    glDisable(GL_SCISSOR_TEST);
  }
  if (!(dirty & kGLStencil)) {
  } else if (rs[D3DRS_STENCILENABLE] && depth_) {
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GLCompare(rs[D3DRS_STENCILFUNC]), GLint(rs[D3DRS_STENCILREF]), rs[D3DRS_STENCILMASK]);
    glStencilOp(GLStencilOp(rs[D3DRS_STENCILFAIL]), GLStencilOp(rs[D3DRS_STENCILZFAIL]),
                GLStencilOp(rs[D3DRS_STENCILPASS]));
    glStencilMask(rs[D3DRS_STENCILWRITEMASK]);
  } else {
    glDisable(GL_STENCIL_TEST);
  }
  if (dirty & kGLClip) {
    // Bit i stands for plane i: a value of 5 enables planes 0 and 2 and disables the rest.
    for (int i = 0; i < kMaxClipPlanes; ++i) {
      if (rs[D3DRS_CLIPPLANEENABLE] & (1u << i)) glEnable(GL_CLIP_DISTANCE0 + i);
      else glDisable(GL_CLIP_DISTANCE0 + i);
    }
  }
  if (dirty & kGLMultisample) {
    if (rs[D3DRS_MULTISAMPLEANTIALIAS] && backBuffer_->IsMultisampled()) glEnable(GL_MULTISAMPLE);
    else glDisable(GL_MULTISAMPLE);
  }
}

void GLDevice::ApplyRaster() {
  const DWORD* rs = state_.rs;
  // D3D passes these floats as the raw bits of a DWORD, so they are reinterpreted, not converted
  // from an integer.
  float bias = BitsFloat(rs[D3DRS_DEPTHBIAS]), slope = BitsFloat(rs[D3DRS_SLOPESCALEDEPTHBIAS]);
  if (bias != 0.0f || slope != 0.0f) {
    glEnable(GL_POLYGON_OFFSET_FILL);
    // D3D's bias is a depth on the 0 to 1 scale, while GL's units are multiples of the smallest
    // depth step. The factor is 2^24 - 1, so a bias of 0.0001 becomes about 1678 units. GL takes
    // the slope factor first.
    glPolygonOffset(slope, bias * 16777215.0f);
  } else {
    glDisable(GL_POLYGON_OFFSET_FILL);
  }
  // Culling: the device culls by the winding on its screen, whose rows run downwards.
  switch (rs[D3DRS_CULLMODE]) {
    case D3DCULL_NONE: glDisable(GL_CULL_FACE); break;
    case D3DCULL_CW:
      glEnable(GL_CULL_FACE);
      glCullFace(GL_FRONT);
      break;
    default:
      glEnable(GL_CULL_FACE);
      glCullFace(GL_BACK);
      break;
  }
  // The front face stays fixed and only the culled side changes. Since D3D's top row is GL's
  // bottom row, a triangle that is clockwise on the D3D screen is counter-clockwise to GL; that is
  // why D3DCULL_CW culls GL_FRONT above.
  glFrontFace(GL_CCW);
  glPolygonMode(GL_FRONT_AND_BACK, rs[D3DRS_FILLMODE] == D3DFILL_POINT       ? GL_POINT
                                   : rs[D3DRS_FILLMODE] == D3DFILL_WIREFRAME ? GL_LINE
                                                                             : GL_FILL);
}

// Brings the program's uniforms up to date group by group. versions_ holds the current version of
// each group and p.versions the one this program last received; a mismatch sends the group. GL
// keeps uniforms per program, so a program that was idle catches up here on what it missed. The
// program must already be in use, because glUniform writes to the current one, and key_ must be
// the key it was fetched with.
void GLDevice::UploadUniforms(FFProgram& p) {
  // Every group the program holds is current: nothing to send. (Groups a
  // program does not read are marked current without sending, so that they
  // cannot keep this from holding.)
  if (std::memcmp(p.versions, versions_, sizeof versions_) == 0) return;
  BeforeGLChange();
  const FFUniforms& u = p.u;
  // The products are cached across draws and programs and rebuilt only after a transform change.
  // Vectors are rows, so world comes first, then view, then projection. The normal matrix derives
  // from world-view and goes stale with it.
  if (matricesDirty_) {
    Multiply(F(state_.world), F(state_.view), worldView_);
    Multiply(worldView_, F(state_.projection), worldViewProj_);
    normalDirty_ = true;
    matricesDirty_ = false;
  }
  // Normals: the inverse transpose of the world-view's upper 3 x 3, only for lit programs.
  if (normalDirty_ && key_.lighting) {
    float inv[16];
    // A singular matrix, such as a world scale of 0 on one axis, has no inverse; the identity
    // takes its place.
    if (!Invert(worldView_, inv)) std::memcpy(inv, F(IdentityMatrix()), sizeof inv);
    // The swapped indices do the transposing: for r = 0 and c = 1, element 1 takes inv[4], which
    // is row 1, column 0 of the inverse.
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) normalMatrix_[r * 3 + c] = inv[c * 4 + r];
    normalDirty_ = false;
    Touch(kGTransform);
  }
  // Put off in the same way until a program with clip planes needs it. This has to come before the
  // clip group is sent, since the planes are multiplied by viewInverse_ there.
  if (viewInverseDirty_ && key_.clipPlanes) {
    if (!Invert(F(state_.view), viewInverse_)) std::memcpy(viewInverse_, F(IdentityMatrix()), sizeof viewInverse_);
    viewInverseDirty_ = false;
    Touch(kGClip);
  }
  // The row-major matrices go up untransposed: GLSL's column-major reading makes M * v the row-vector product.
  if (p.versions[kGTransform] != versions_[kGTransform]) {
    glUniformMatrix4fv(u.worldViewProj, 1, GL_FALSE, worldViewProj_);
    // A location of -1 means the linked program has no such uniform.
    if (u.worldView >= 0) glUniformMatrix4fv(u.worldView, 1, GL_FALSE, worldView_);
    if (key_.lighting) glUniformMatrix3fv(u.normalMatrix, 1, GL_FALSE, normalMatrix_);
    p.versions[kGTransform] = versions_[kGTransform];
  }
  if (p.versions[kGViewport] != versions_[kGViewport]) {
    const D3DVIEWPORT9& v = state_.viewport;
    glUniform4f(u.viewport, float(v.X), float(v.Y), float(v.Width), float(v.Height));
    // Clip space spans 2 units across the viewport, so 1 / Width is half a pixel: 0.00125 at a
    // width of 800. Direct3D 9 puts pixel centres at whole coordinates and GL at halves.
    // SetViewport turns down a zero size, which would divide by zero here.
    glUniform2f(u.halfPixel, 1.0f / float(v.Width), 1.0f / float(v.Height));
    p.versions[kGViewport] = versions_[kGViewport];
  }
  if (p.versions[kGMaterial] != versions_[kGMaterial]) {
    const D3DMATERIAL9& m = state_.material;
    // A D3D colour value is four consecutive floats, r, g, b, a, so the address of r serves as the
    // whole vector.
    glUniform4fv(u.matDiffuse, 1, &m.Diffuse.r);
    glUniform4fv(u.matAmbient, 1, &m.Ambient.r);
    glUniform4fv(u.matSpecular, 1, &m.Specular.r);
    glUniform4fv(u.matEmissive, 1, &m.Emissive.r);
    glUniform1f(u.matPower, m.Power);
    float a[4];
    // The scene's ambient colour travels with the material, which is why SetRenderState touches
    // kGMaterial for D3DRS_AMBIENT.
    ColorOf(state_.rs[D3DRS_AMBIENT], a);
    glUniform4fv(u.ambient, 1, a);
    p.versions[kGMaterial] = versions_[kGMaterial];
  }
  // No type in the first light slot means there are no lights for the program to read, so the
  // group is marked current without the work below.
  if (p.versions[kGLights] != versions_[kGLights] && !key_.lightTypes[0]) p.versions[kGLights] = versions_[kGLights];
  if (p.versions[kGLights] != versions_[kGLights]) {
    // The arrays hold eight lights, 8 * 4 and 8 * 3 floats, so kMaxActiveLights must not exceed 8
    // unless they grow with it.
    float dif[32] = {}, spe[32] = {}, amb[32] = {}, att[32] = {}, pos[24] = {}, dir[24] = {}, spot[24] = {};
    const float* v = F(state_.view);
    int n = 0;
    // Enabled lights are packed without gaps in the order lightEnabled yields them: if only lights
    // 2 and 5 are on, they fill the first two slots. Lights beyond kMaxActiveLights are dropped.
    for (const auto& [index, on] : state_.lightEnabled) {
      if (!on || n >= kMaxActiveLights) continue;
      auto it = state_.lights.find(index);
      if (it == state_.lights.end()) continue;
      const D3DLIGHT9& l = it->second;
      std::memcpy(dif + n * 4, &l.Diffuse.r, 16);
      std::memcpy(spe + n * 4, &l.Specular.r, 16);
      std::memcpy(amb + n * 4, &l.Ambient.r, 16);
      att[n * 4] = l.Attenuation0;
      att[n * 4 + 1] = l.Attenuation1;
      att[n * 4 + 2] = l.Attenuation2;
      // A range of 0 or less becomes a value close to the largest float, so that in practice no
      // distance lies beyond it.
      att[n * 4 + 3] = l.Range > 0 ? l.Range : 3.4e38f;
      const float p[3] = {l.Position.x, l.Position.y, l.Position.z};
      const float d[3] = {l.Direction.x, l.Direction.y, l.Direction.z};
      // Lights are set in world space and sent in eye space. Positions add the view's translation
      // row and directions leave it out, since moving the eye does not turn them. With a view that
      // only translates by (0, 0, 5), position (1, 2, 3) becomes (1, 2, 8) while direction (0, 0,
      // 1) stays the same.
      for (int c = 0; c < 3; ++c) {
        pos[n * 3 + c] = p[0] * v[c] + p[1] * v[4 + c] + p[2] * v[8 + c] + v[12 + c];
        dir[n * 3 + c] = d[0] * v[c] + d[1] * v[4 + c] + d[2] * v[8 + c];
      }
      // Theta and Phi are full cone angles, so each is halved; the cosine can be compared directly
      // with a dot product of unit vectors. A Phi of 60 degrees gives cos 30, about 0.866.
      spot[n * 3] = std::cos(l.Theta * 0.5f);
      spot[n * 3 + 1] = std::cos(l.Phi * 0.5f);
      spot[n * 3 + 2] = l.Falloff;
      ++n;
    }
    // Only the n filled slots are sent; slots above them keep whatever the program had.
    glUniform4fv(u.lightDiffuse, n, dif);
    glUniform4fv(u.lightSpecular, n, spe);
    glUniform4fv(u.lightAmbient, n, amb);
    glUniform4fv(u.lightAttenuation, n, att);
    glUniform3fv(u.lightPosition, n, pos);
    glUniform3fv(u.lightDirection, n, dir);
    glUniform3fv(u.lightSpot, n, spot);
    p.versions[kGLights] = versions_[kGLights];
  }
  if (p.versions[kGFog] != versions_[kGFog]) {
    // The fog colour is not part of this group; it is sent with kGPixel below.
    glUniform4f(u.fogParams, BitsFloat(state_.rs[D3DRS_FOGSTART]), BitsFloat(state_.rs[D3DRS_FOGEND]),
                BitsFloat(state_.rs[D3DRS_FOGDENSITY]), 0.0f);
    p.versions[kGFog] = versions_[kGFog];
  }
  if (p.versions[kGPoint] != versions_[kGPoint]) {
    // The upper limit is also held to what the device reports in caps_, whatever the state asks
    // for.
    glUniform4f(u.point, BitsFloat(state_.rs[D3DRS_POINTSIZE]), BitsFloat(state_.rs[D3DRS_POINTSIZE_MIN]),
                std::min(BitsFloat(state_.rs[D3DRS_POINTSIZE_MAX]), caps_.MaxPointSize), 0.0f);
    glUniform3f(u.pointScale, BitsFloat(state_.rs[D3DRS_POINTSCALE_A]), BitsFloat(state_.rs[D3DRS_POINTSCALE_B]),
                BitsFloat(state_.rs[D3DRS_POINTSCALE_C]));
    p.versions[kGPoint] = versions_[kGPoint];
  }
  // Without clip planes in the key, viewInverse_ may be out of date, so nothing is computed from
  // it; the group is only marked current.
  if (p.versions[kGClip] != versions_[kGClip] && !key_.clipPlanes) p.versions[kGClip] = versions_[kGClip];
  if (p.versions[kGClip] != versions_[kGClip]) {
    // World-space planes into eye space: the plane times the view's inverse, as a column.
    // With a vertex shader they are in clip space and go up as they are.
    float planes[kMaxClipPlanes * 4];
    const bool vertexShader = vertexShader_ != nullptr;
    for (int i = 0; i < kMaxClipPlanes && vertexShader; ++i)
      for (int c = 0; c < 4; ++c) planes[i * 4 + c] = state_.clipPlanes[i][c];
    for (int i = 0; i < kMaxClipPlanes && !vertexShader; ++i)
      for (int r = 0; r < 4; ++r) {
        // Multiplying the plane by the inverse gives the same distance for an eye-space point as
        // the original plane gives for the world-space one. If the view translates z by 5, plane
        // (0, 0, 1, 0) becomes (0, 0, 1, -5): world z >= 0 is eye z >= 5.
        float s = 0;
        for (int c = 0; c < 4; ++c) s += viewInverse_[r * 4 + c] * state_.clipPlanes[i][c];
        planes[i * 4 + r] = s;
      }
    glUniform4fv(u.clipPlanes, kMaxClipPlanes, planes);
    p.versions[kGClip] = versions_[kGClip];
  }
  if (p.versions[kGTexMatrix] != versions_[kGTexMatrix]) {
    // The array uniform is sent in one call and needs its matrices back to back; each is 16
    // floats, or 64 bytes.
    float m[16 * kMaxTextureStages];
    for (int i = 0; i < kMaxTextureStages; ++i) std::memcpy(m + 16 * i, F(state_.texture[i]), 64);
    glUniformMatrix4fv(u.texMatrix, kMaxTextureStages, GL_FALSE, m);
    p.versions[kGTexMatrix] = versions_[kGTexMatrix];
  }
  if (p.versions[kGPixel] != versions_[kGPixel]) {
    float c[4];
    ColorOf(state_.rs[D3DRS_TEXTUREFACTOR], c);
    glUniform4fv(u.tfactor, 1, c);
    ColorOf(state_.rs[D3DRS_FOGCOLOR], c);
    glUniform4fv(u.fogColor, 1, c);
    // Only the low 8 bits count, and the value goes up on the 0 to 255 scale, not 0 to 1.
    glUniform1f(u.alphaRef, float(state_.rs[D3DRS_ALPHAREF] & 0xFF));
    float sc[4 * kMaxTextureStages];
    for (int i = 0; i < kMaxTextureStages; ++i) ColorOf(state_.tss[i][D3DTSS_CONSTANT], sc + 4 * i);
    glUniform4fv(u.stageConst, kMaxTextureStages, sc);
    p.versions[kGPixel] = versions_[kGPixel];
  }
  if (p.versions[kGVertexConst] != versions_[kGVertexConst]) {
    // Without a vertex shader nothing is sent, but the group is still marked current so that the
    // early return at the top can hold.
    if (auto* vs = static_cast<GLVertexShader*>(vertexShader_)) {
      const VertexShaderGLSL& g = vs->Translation();
      // The translation reports how many float registers to send, which spares uploading the whole
      // bank.
      if (u.vsConst >= 0) glUniform4fv(u.vsConst, g.floatConstants, vertexConstF_);
      if (u.vsInt >= 0) glUniform4iv(u.vsInt, kVertexShaderIntConstants, vertexConstI_);
      if (u.vsBool >= 0) glUniform1iv(u.vsBool, kVertexShaderBoolConstants, vertexConstB_);
    }
    p.versions[kGVertexConst] = versions_[kGVertexConst];
  }
  if (p.versions[kGShaderConst] != versions_[kGShaderConst]) {
    if (u.psConst >= 0) glUniform4fv(u.psConst, kPixelShaderConstants, pixelConst_);
    p.versions[kGShaderConst] = versions_[kGShaderConst];
  }
}

// Gives each stage the program samples its texture and sampler settings. Stages without hasTexture
// are skipped, so their dirty sampler flags wait until a program uses them. boundTextures_ mirrors
// the GL bindings to avoid repeated calls; code that binds a 2D texture elsewhere has to keep it
// in step.
void GLDevice::BindTextures() {
  for (int i = 0; i < key_.stageCount; ++i) {
    if (!key_.stages[i].hasTexture) continue;
    // A stage without a texture samples a white one, so its program is the same as with a texture.
    GLuint name = whiteTexture_;
    if (GLTexture* t = AsGLTexture(textures_[i])) {
      // The upload comes before the comparison of names, so changed contents reach GL even when
      // the texture is already bound.
      t->UploadIfDirty();
      name = t->Name();
    }
    if (boundTextures_[i] != name) {
      BeforeGLChange();
      glActiveTexture(GL_TEXTURE0 + GLenum(i));
      glBindTexture(GL_TEXTURE_2D, name);
      boundTextures_[i] = name;
    }
    if (samplerDirty_[i]) {
      BeforeGLChange();
      const DWORD* s = state_.samp[i];
      GLuint sm = samplers_[i];
      // The D3D filter values rise from none and point to linear and anisotropic, so >= treats
      // anisotropic as linear.
      bool linMin = s[D3DSAMP_MINFILTER] >= D3DTEXF_LINEAR, linMag = s[D3DSAMP_MAGFILTER] >= D3DTEXF_LINEAR;
      // GL folds the mip filter into the minification filter. Without a mip filter only the base
      // level is sampled; linear minification with a point mip filter gives
      // GL_LINEAR_MIPMAP_NEAREST, which filters within the one nearest level.
      GLint min = linMin ? GL_LINEAR : GL_NEAREST;
      if (s[D3DSAMP_MIPFILTER] == D3DTEXF_POINT) min = linMin ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
      if (s[D3DSAMP_MIPFILTER] >= D3DTEXF_LINEAR) min = linMin ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
      glSamplerParameteri(sm, GL_TEXTURE_MIN_FILTER, min);
      glSamplerParameteri(sm, GL_TEXTURE_MAG_FILTER, linMag ? GL_LINEAR : GL_NEAREST);
      glSamplerParameteri(sm, GL_TEXTURE_WRAP_S, GLAddress(s[D3DSAMP_ADDRESSU]));
      glSamplerParameteri(sm, GL_TEXTURE_WRAP_T, GLAddress(s[D3DSAMP_ADDRESSV]));
      float border[4];
      ColorOf(s[D3DSAMP_BORDERCOLOR], border);
      glSamplerParameterfv(sm, GL_TEXTURE_BORDER_COLOR, border);
      glSamplerParameterf(sm, GL_TEXTURE_LOD_BIAS, BitsFloat(s[D3DSAMP_MIPMAPLODBIAS]));
      // D3D's state is the index of the largest level allowed, which is GL's lowest LOD: a value
      // of 2 keeps levels 0 and 1 out of use.
      glSamplerParameterf(sm, GL_TEXTURE_MIN_LOD, float(s[D3DSAMP_MAXMIPLEVEL]));
      // A bound sampler object overrides the texture's own parameters, so one texture can be used
      // with different settings on two stages.
      glBindSampler(GLuint(i), sm);
      samplerDirty_[i] = false;
    }
  }
}

// Brings GL in line with the recorded state and returns false if the vertex layout is invalid or
// there is no program. The order matters: the key must be settled before UploadUniforms and
// BindTextures, which read key_, and the program must be in use before its uniforms are written.
// Attributes are left to the caller, since they depend on the buffer it draws from.
bool GLDevice::PrepareDraw(bool points) {
  const VertexLayout& layout = CurrentLayout();
  if (!layout.valid) return false;
  BindTargetFramebuffer();
  // Reported whenever the stencil test is enabled, without checking whether the chosen operations
  // would change a value.
  if (state_.rs[D3DRS_STENCILENABLE] && depth_) depth_->StencilWritten();
  if (viewportDirty_) {
    BeforeGLChange();
    ApplyViewport();
  }
  if (rsDirty_) {
    // glRs_ is a copy of the states GL was last set from. When a state is switched and put back
    // between two draws, the arrays match and its group is not sent again.
    if (std::memcmp(state_.rs, glRs_, sizeof glRs_) != 0) glDirty_ |= rsDirty_;
    rsDirty_ = 0;
  }
  if (glDirty_) {
    BeforeGLChange();
    ApplyGLState();
    std::memcpy(glRs_, state_.rs, sizeof glRs_);
  }
  if (keyDirty_ || points != lastPoints_) {
    bool hasTexture[kMaxTextureStages];
    // Each stage is reported as textured because BindTextures puts the white texture where one is
    // missing. Setting or clearing a texture therefore leaves a program without a pixel shader
    // unchanged.
    for (bool& h : hasTexture) h = true;
    FFKey key;
    BuildKey(state_, layout, points, hasTexture, key);
    // A vertex shader stands in for the vertex stage, whatever runs the pixel stage.
    auto* vs = static_cast<GLVertexShader*>(vertexShader_);
    if (vs) vs->PrepareKey(key);
    auto* ps = static_cast<GLPixelShader*>(pixelShader_);
    if (ps) {
      // A shader's sampler without a texture reads black, so it needs to know which stages have one.
      bool bound[kMaxTextureStages];
      for (int i = 0; i < kMaxTextureStages; ++i) bound[i] = textures_[i] != nullptr;
      ps->PrepareKey(state_, layout, bound, key);
    }
    // States set for one object and restored after it often leave the key as it was: the program stays.
    if (!program_ || !(key == key_)) {
      // A new program may be compiled and made current.
      BeforeGLChange();
      // The source callbacks below read key_, not the local key, so it has to be replaced before
      // the lookup.
      key_ = key;
      std::function<std::string()> vertexSource;
      if (vs) vertexSource = [this, vs] { return vs->VertexSource(key_); };
      program_ = ps ? programs_.Get(key_, &shaderError_, [&] { return ps->FragmentSource(key_); }, vertexSource)
                    : programs_.Get(key_, &shaderError_, {}, vertexSource);
    }
    // Cleared even when program_ is null: later draws then fail without a new lookup until the key
    // is marked dirty or the points flag changes.
    keyDirty_ = false;
    lastPoints_ = points;
  }
  if (!program_) return false;
  if (currentProgram_ != program_->program) {
    BeforeGLChange();
    glUseProgram(program_->program);
    currentProgram_ = program_->program;
  }
  UploadUniforms(*program_);
  BindTextures();
  return true;
}

// Points the vertex attributes at a buffer, with base as the byte offset of vertex 0. If buffer,
// layout, stride and base match the last call, the pointers still hold and nothing is sent, so
// draws that differ only in their first vertex share one setup.
void GLDevice::SetupAttributes(GLuint buffer, UINT stride, UINT base) {
  // glVertexAttribPointer takes its buffer from this binding at the time of the call, so the bind
  // has to come first.
  if (boundArrayBuffer_ != buffer) {
    BeforeGLChange();
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    boundArrayBuffer_ = buffer;
  }
  if (attribBuffer_ == buffer && attribLayout_ == layoutVersion_ && attribStride_ == stride && attribOffset_ == base)
    return;
  BeforeGLChange();
  const VertexLayout& l = CurrentLayout();
  uint32_t enabled = 0;
  for (int a = 0; a < kAttrCount; ++a) {
    const VertexAttr& at = l.attrs[a];
    if (!at.present()) continue;
    enabled |= 1u << a;
    // With a buffer bound, the pointer argument is a byte offset: the start of the vertices plus
    // the element's place within one vertex.
    glVertexAttribPointer(GLuint(a), at.size, at.type, at.normalized, GLsizei(stride),
                          reinterpret_cast<const void*>(uintptr_t(base) + uintptr_t(at.offset)));
  }
  // Only the differences are sent: with attributes 0 and 3 wanted and 0 and 1 enabled, 3 is turned
  // on and 1 off. An array left enabled would go on reading its old buffer.
  for (int a = 0; a < kAttrCount; ++a) {
    uint32_t bit = 1u << a;
    if ((enabled & bit) && !(attribEnabled_ & bit)) glEnableVertexAttribArray(GLuint(a));
    if (!(enabled & bit) && (attribEnabled_ & bit)) glDisableVertexAttribArray(GLuint(a));
  }
  attribEnabled_ = enabled;
  attribBuffer_ = buffer;
  attribLayout_ = layoutVersion_;
  attribStride_ = stride;
  attribOffset_ = base;
}

// Appends data to a streaming buffer at a multiple of align; returns the byte offset.
UINT GLDevice::StreamUpload(GLuint& buffer, size_t& capacity, size_t& pos, const void* data, size_t bytes,
                            UINT align) {
  BeforeGLChange();
  if (!buffer) glGenBuffers(1, &buffer);
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  boundArrayBuffer_ = buffer;
  // Division is used because a vertex stride need not be a power of two: position 100 with align
  // 24 becomes 120. Callers rely on the exact multiple to turn the offset into a vertex number.
  // align must not be 0.
  size_t start = (pos + align - 1) / align * align;
  if (start + bytes > capacity) {
    // The first allocation is at least 4 MiB. Later the size stays, or grows to twice the request
    // if that is more, so a 3 MiB upload into a 4 MiB buffer makes it 6 MiB. Draws already issued
    // keep the old storage, so writing can restart at 0.
    capacity = std::max<size_t>(capacity ? capacity : (1u << 22), bytes * 2);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(capacity), nullptr, GL_STREAM_DRAW);  // orphans the old storage
    start = 0;
  }
  glBufferSubData(GL_ARRAY_BUFFER, GLintptr(start), GLsizeiptr(bytes), data);
  pos = start + bytes;
  return UINT(start);
}

HRESULT GLDevice::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT count) {
  // The stride is a divisor below, so 0 has to be refused here.
  if (!stream_ || !count || !streamStride_) return D3DERR_INVALIDCALL;
  if (!PrepareDraw(type == D3DPT_POINTLIST)) return D3DERR_INVALIDCALL;
  // Offsets of whole vertices become the first vertex; others move the attribute pointers.
  bool whole = streamOffset_ % streamStride_ == 0;
  // The GL buffer needs to hold the vertices drawn only.
  const uint64_t end = streamOffset_ + (uint64_t(startVertex) + VertexCount(type, count)) * streamStride_;
  // Offset 64 with stride 32 gives base 0 and adds 2 to the first vertex, so the pointers stay put
  // and draws can merge. Offset 70 is no whole number of vertices, so it becomes the base.
  SetupAttributes(stream_->NameCovering(end), streamStride_, whole ? 0 : streamOffset_);
  QueueArrays(GLPrimitive(type), GLint((whole ? streamOffset_ / streamStride_ : 0) + startVertex),
              GLsizei(VertexCount(type, count)));
  return D3D_OK;
}

// Collects draws that share the same GL state so that they can go out in one call. A multi-draw
// has a single mode, so a different mode sends the queue first. With queueing off, the draw goes
// out at once.
void GLDevice::QueueArrays(GLenum mode, GLint first, GLsizei count) {
  if (!queuedCounts_.empty() && mode != queuedMode_) DrawQueued();
  queuedMode_ = mode;
  // A list that continues the last one's vertices joins it.
  const bool list = mode == GL_TRIANGLES || mode == GL_LINES || mode == GL_POINTS;
  // Vertices 0 to 35 followed by a draw of 12 from vertex 36 become one draw of 48. Strips and
  // fans stay separate, because joining them would create triangles between the two.
  if (list && !queuedCounts_.empty() && queuedFirsts_.back() + queuedCounts_.back() == first) {
    queuedCounts_.back() += count;
  } else {
    queuedFirsts_.push_back(first);
    queuedCounts_.push_back(count);
  }
  if (!queueDraws_) DrawQueued();
}

// Sends what is queued and does nothing when the queue is empty, so it can be called at any point.
// A multi-draw raises glDrawCalls_ by one however many draws it holds.
void GLDevice::DrawQueued() {
  if (queuedCounts_.empty()) return;
  if (queuedCounts_.size() == 1)
    glDrawArrays(queuedMode_, queuedFirsts_[0], queuedCounts_[0]);
  else
    glMultiDrawArrays(queuedMode_, queuedFirsts_.data(), queuedCounts_.data(), GLsizei(queuedCounts_.size()));
  ++glDrawCalls_;
  queuedFirsts_.clear();
  queuedCounts_.clear();
}

void GLDevice::SetDrawQueueing(bool on) {
  // Pending draws go out under the old setting, so switching queueing off leaves none waiting.
  DrawQueued();
  queueDraws_ = on;
}

HRESULT GLDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int32_t baseVertex, UINT, UINT, UINT startIndex,
                                       UINT count) {
  if (!stream_ || !indices_ || !count || !streamStride_) return D3DERR_INVALIDCALL;
  if (!PrepareDraw(type == D3DPT_POINTLIST)) return D3DERR_INVALIDCALL;
  bool whole = streamOffset_ % streamStride_ == 0;
  // The vertices read depend on the index data, so no end is worked out here as DrawPrimitive
  // does.
  SetupAttributes(stream_->Name(), streamStride_, whole ? 0 : streamOffset_);
  // Called even if the index buffer is already bound: the draw below bypasses the queue, and draws
  // queued earlier have to come before it.
  BeforeGLChange();
  if (boundElementBuffer_ != indices_->Name()) {
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices_->Name());
    boundElementBuffer_ = indices_->Name();
  }
  D3DINDEXBUFFER_DESC d;
  indices_->GetDesc(&d);
  bool wide = d.Format == D3DFMT_INDEX32;
  // GL wants the start as bytes, so start index 6 is offset 12 with 16-bit indices. The whole
  // vertices of the stream offset are added to the base vertex, which GL adds to each index.
  glDrawElementsBaseVertex(GLPrimitive(type), GLsizei(VertexCount(type, count)),
                           wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                           reinterpret_cast<const void*>(uintptr_t(startIndex) * (wide ? 4 : 2)),
                           GLint(baseVertex + (whole ? int32_t(streamOffset_ / streamStride_) : 0)));
  ++glDrawCalls_;
  return D3D_OK;
}

HRESULT GLDevice::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT count, const void* data, UINT stride) {
  // Drawing from user memory leaves stream 0 unset, as on the real device.
  SafeRelease(stream_);
  if (!data || !count || !stride) return D3DERR_INVALIDCALL;
  if (!PrepareDraw(type == D3DPT_POINTLIST)) return D3DERR_INVALIDCALL;
  UINT n = VertexCount(type, count);
  // Aligning to the stride makes start / stride exact: byte 480 with stride 24 is vertex 20. The
  // base can then stay 0, and the attribute pointers hold from one such draw to the next, since
  // new storage keeps the buffer's name.
  UINT start = StreamUpload(upVertices_, upVertexCap_, upVertexPos_, data, size_t(n) * stride, stride);
  SetupAttributes(upVertices_, stride, 0);
  glDrawArrays(GLPrimitive(type), GLint(start / stride), GLsizei(n));
  ++glDrawCalls_;
  return D3D_OK;
}

HRESULT GLDevice::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices, UINT count,
                                         const void* indices, D3DFORMAT format, const void* data, UINT stride) {
  // Both bindings are dropped before the arguments are checked, so they are gone even if the call
  // fails.
  SafeRelease(stream_);
  SafeRelease(indices_);
  if (!data || !indices || !count || !stride || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32))
    return D3DERR_INVALIDCALL;
  if (!PrepareDraw(type == D3DPT_POINTLIST)) return D3DERR_INVALIDCALL;
  UINT isize = format == D3DFMT_INDEX32 ? 4 : 2;
  UINT n = VertexCount(type, count);
  // Indices count from the start of data, so the vertices below minIndex are copied too: minIndex
  // 10 with 20 vertices uploads 30.
  UINT vstart = StreamUpload(upVertices_, upVertexCap_, upVertexPos_, data, size_t(minIndex + numVertices) * stride,
                             stride);
  SetupAttributes(upVertices_, stride, 0);
  // The element buffer is filled through the array target, then bound where the vertex array reads it.
  UINT istart = StreamUpload(upIndices_, upIndexCap_, upIndexPos_, indices, size_t(n) * isize, isize);
  // Filling the index buffer left it on the array target; the vertex buffer goes back there and
  // the record follows.
  glBindBuffer(GL_ARRAY_BUFFER, upVertices_);
  boundArrayBuffer_ = upVertices_;
  if (boundElementBuffer_ != upIndices_) {
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, upIndices_);
    boundElementBuffer_ = upIndices_;
  }
  // istart is already in bytes, while vstart is turned into the vertex that index 0 refers to.
  glDrawElementsBaseVertex(GLPrimitive(type), GLsizei(n), isize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                           reinterpret_cast<const void*>(uintptr_t(istart)), GLint(vstart / stride));
  ++glDrawCalls_;
  return D3D_OK;
}

}  // namespace platform
