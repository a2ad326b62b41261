// Texture stages on the recording device: the order of sampler, render and
// stage states and the texture, the restore list, copies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/RE_TextureMan.h"
#include "render/RE_TextureProperties.h"
#include "render/RecordingD3DD.h"

namespace {

using platform::CallText;

// Checks which device calls a texture stage object makes, and in what order, by comparing the
// recorded call texts. Make creates and initialises a stage, Wrapped supplies a node with a real
// texture, and Apply then sends sampler states, render states, stage states and finally the
// texture. Objects in made_ are owned by the fixture; TearDown frees them before the manager's
// nodes, and both before the base fixture ends.
class TexturePropertiesTest : public vltest::RecordingD3DD {
 protected:
  void TearDown() override {
    for (auto* p : made_) p->Free();
    TextureManager().FreeAll();
    RecordingD3DD::TearDown();
  }
  TexturePropertiesClass* Make(uint16_t stage) {
    auto* p = new TexturePropertiesClass();
    p->Init(stage);
    made_.push_back(p);
    return p;
  }
  // A node of the texture manager holding a new texture of the size.
  ITextureNode* Wrapped(const std::string& name, UINT size) {
    IDirect3DTexture9* tex = nullptr;
    EXPECT_EQ(dev_->CreateTexture(size, size, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
    ITextureNode* node = nullptr;
    TextureManager().AddTexture(name, tex, node);
    // Drops the local reference; the node holds its own, so the texture lives as long as the node
    // does.
    tex->Release();
    return node;
  }
  std::vector<TexturePropertiesClass*> made_;
};

TEST_F(TexturePropertiesTest, NewStageAppliesBiasLinearFiltersAndNoTexture) {
  Make(1)->Apply();
  // Sampler states are passed as DWORDs, so the bias appears as the bits of a float: 0xBF800000 is
  // -1.0. No stage state is sent, because a new object has none in its lists.
  EXPECT_EQ(log_->calls, (std::vector<std::string>{CallText("SetSamplerState", 1, D3DSAMP_MIPMAPLODBIAS, 0xBF800000u),
                                                   CallText("SetSamplerState", 1, D3DSAMP_MINFILTER, D3DTEXF_LINEAR),
                                                   CallText("SetSamplerState", 1, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR),
                                                   CallText("SetSamplerState", 1, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR),
                                                   CallText("SetTexture", 1, 0)}));
}

TEST_F(TexturePropertiesTest, StatesApplyInOrderAndTheLaterEntryWins) {
  ITextureNode* node = Wrapped("wrapped", 4);
  auto* p = Make(0);
  p->SetTextureNode(node);
  p->SetMipLODBias(0.5f);
  p->SetFilters(D3DTEXF_POINT, D3DTEXF_ANISOTROPIC, D3DTEXF_NONE);
  p->SetColorOps(D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
  // A second entry for COLOROP does not replace the first: both are sent in the order added,
  // MODULATE and then ADD, so the device ends up with ADD.
  p->AddStageState(D3DTSS_COLOROP, D3DTOP_ADD);
  // Added between two groups of stage states but sent before all of them, since render states are
  // kept in a list of their own.
  p->AddRenderState(D3DRS_ALPHABLENDENABLE, 0xFFFFFFFF);
  p->SetAlphaOps(D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT);
  // Goes only to the restore list: Apply must not send it, and RestoreStageStates sends nothing
  // else.
  p->AddRestoreStageState(D3DTSS_COLOROP, D3DTOP_MODULATE);
  log_->Clear();
  p->Apply();
  EXPECT_EQ(log_->calls,
            (std::vector<std::string>{
                CallText("SetSamplerState", 0, D3DSAMP_MIPMAPLODBIAS, 0x3F000000u),
                CallText("SetSamplerState", 0, D3DSAMP_MINFILTER, D3DTEXF_POINT),
                CallText("SetSamplerState", 0, D3DSAMP_MAGFILTER, D3DTEXF_ANISOTROPIC),
                CallText("SetSamplerState", 0, D3DSAMP_MIPFILTER, D3DTEXF_NONE),
                CallText("SetRenderState", D3DRS_ALPHABLENDENABLE, 0xFFFFFFFFu),
                CallText("SetTextureStageState", 0, D3DTSS_COLOROP, D3DTOP_MODULATE),
                CallText("SetTextureStageState", 0, D3DTSS_COLORARG1, D3DTA_TEXTURE),
                CallText("SetTextureStageState", 0, D3DTSS_COLORARG2, D3DTA_DIFFUSE),
                CallText("SetTextureStageState", 0, D3DTSS_COLOROP, D3DTOP_ADD),
                CallText("SetTextureStageState", 0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1),
                CallText("SetTextureStageState", 0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE),
                CallText("SetTextureStageState", 0, D3DTSS_ALPHAARG2, D3DTA_CURRENT),
                CallText("SetTexture", 0, 1),
            }));
  // Reads the state back from the device, as the call list alone shows the order but not which
  // value remained.
  DWORD op = 0;
  dev_->GetTextureStageState(0, D3DTSS_COLOROP, &op);
  EXPECT_EQ(op, DWORD(D3DTOP_ADD));
  // Only stage states are restored.
  log_->Clear();
  p->RestoreStageStates();
  EXPECT_EQ(log_->calls,
            (std::vector<std::string>{CallText("SetTextureStageState", 0, D3DTSS_COLOROP, D3DTOP_MODULATE)}));
  p->ClearStates();
  EXPECT_TRUE(p->SetList().empty() && p->RestoreList().empty() && p->RenderStateList().empty());
}

TEST_F(TexturePropertiesTest, NoNodeMeansTheEmptyNode) {
  ITextureNode* empty = nullptr;
  TextureManager().GetEmptyNode(empty);
  auto* p = Make(2);
  // Null is replaced by the manager's empty node, so GetTextureNode returns a node even then, and
  // Apply clears the stage with a null texture.
  p->SetTextureNode(nullptr);
  ITextureNode* node = nullptr;
  p->GetTextureNode(node);
  EXPECT_EQ(node, empty);
  p->Apply();
  EXPECT_EQ(log_->calls.back(), CallText("SetTexture", 2, 0));
}

TEST_F(TexturePropertiesTest, RecordsKeepTheStageTheyWereAddedFor) {
  auto* p = Make(1);
  p->AddStageState(D3DTSS_TEXCOORDINDEX, 0);
  // A second Init changes the stage for later entries only. The record added before it stays in
  // the list and is still sent to stage 1, while the new one goes to stage 3.
  p->Init(3);
  p->AddStageState(D3DTSS_TEXCOORDINDEX, 1);
  p->ApplyStageStates();
  EXPECT_TRUE(log_->Contains(CallText("SetTextureStageState", 1, D3DTSS_TEXCOORDINDEX, 0)));
  EXPECT_TRUE(log_->Contains(CallText("SetTextureStageState", 3, D3DTSS_TEXCOORDINDEX, 1)));
}

TEST_F(TexturePropertiesTest, CopySharesTheNodeAndCopiesTheLists) {
  ITextureNode* node = Wrapped("shared", 4);
  auto* p = Make(1);
  p->SetTextureNode(node);
  p->SetMipLODBias(2.0f);
  p->SetColorOps(D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT);
  p->AddRestoreStageState(D3DTSS_COLOROP, D3DTOP_DISABLE);
  p->AddRenderState(D3DRS_ZWRITEENABLE, 0);
  // The copy is a separate object to be freed on its own, hence the push into made_ below. The
  // lists are duplicated, but the node pointer is shared with the original.
  auto* copy = dynamic_cast<TexturePropertiesClass*>(p->CreateCopy());
  ASSERT_NE(copy, nullptr);
  made_.push_back(copy);
  ITextureNode* copied = nullptr;
  copy->GetTextureNode(copied);
  EXPECT_EQ(copied, node);
  // A new texture in the node is seen through both stages.
  IDirect3DTexture9* other = nullptr;
  Wrapped("other", 8)->GetTexture(other);
  // Swaps the texture inside the shared node from 4 x 4 to 8 x 8. The node obtained through the
  // copy shows the new width without the copy being touched.
  node->SetTexture(other);
  EXPECT_EQ(copied->GetLevelDesc().Width, 8u);
  EXPECT_EQ(copy->Stage(), 1);
  EXPECT_EQ(copy->MipLODBias(), 2.0f);
  // SetColorOps adds three entries: the operation and its two arguments.
  EXPECT_EQ(copy->SetList().size(), 3u);
  EXPECT_EQ(copy->RestoreList().size(), 1u);
  ASSERT_EQ(copy->RenderStateList().size(), 1u);
  log_->Clear();
  p->Apply();
  std::vector<std::string> original = log_->calls;
  log_->Clear();
  StateCacheForget();  // the cache would skip what the original just set
  copy->Apply();
  // Equal call lists cover the stage number, the bias, the filters, every state and the texture at
  // once.
  EXPECT_EQ(log_->calls, original);
}

}  // namespace
