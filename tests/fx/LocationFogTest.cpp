// Fog effects of a location: spawned from its "fog:" universal helpers.
#include "fx/FXTestSupport.h"
#include "render/CMTestModel.h"
#include "scene/WE_Location.h"

namespace {

using LocationFog = fxtest::FXTest;

TEST_F(LocationFog, FogHelpersSpawnTheirTemplateSizedByTheSphereAndGoWithTheLocation) {
  auto* templ = static_cast<FXParticleClass*>(BRUMan()->CreateUnit(&FXParticleClass::NewUnit, nullptr));
  templ->SetName("cloud");
  FXTemplates().push_back(templ);
  // A location model: one plain sphere, then a fog sphere (universal helpers 0 and 1).
  cmtest::ModelBytes m;
  m.Scene("loc");
  for (const auto& [name, radius] : {std::pair<const char*, float>{"dock", 5.0f}, {"Fog:cloud07", 12.0f}}) {
    CMHeaderClass& c = m.Named(CHUNK_BOUNDING_SPHERE, CM_HDR_BOUNDING_SPHERE, name);
    cmtest::ModelBytes::Floats(c, 28, {10, 20, 30, radius});
    cmtest::ModelBytes::Floats(c, 44, {1, 0, 0, 0, 1, 0, 0, 0, 1, 10, 20, 30});
  }
  vltest::TempDir dir;
  dir.Write("loc.cm", m.Bytes());
  auto* location = TBaseRenderUnit::Create<WELocationClass>(root);
  root->AddChild(location);
  D3DXMATRIX at;
  D3DXMatrixTranslation(&at, 100, 0, 0);
  location->SetBaseMatrix(at);
  location->LoadFromFile(dir.File("loc.cm"));
  EXPECT_EQ(location->GetName(), dir.File("loc.cm"));
  location->CreateFog();
  ASSERT_NE(location->FogList(), nullptr);
  ASSERT_EQ(location->FogList()->size(), 1u);
  auto* fog = dynamic_cast<FXParticleClass*>((*location->FogList())[0]);
  ASSERT_NE(fog, nullptr);
  EXPECT_FLOAT_EQ(fog->GetSize(), 12.0f);                    // the sphere's radius
  EXPECT_FLOAT_EQ(fog->GetSortValue(), 0.98f + 1 / 100000.0f);  // helper index 1
  D3DXMATRIX t;
  fog->GetTransformMatrix(t);
  EXPECT_FLOAT_EQ(t._41, 110.0f);  // the helper through the location's matrix
  // Clearing marks the effects for release and drops the list.
  location->ClearFog();
  EXPECT_EQ(location->FogList(), nullptr);
  EXPECT_TRUE(fog->_Is(BRU_MARKEDFORRELEASE));
}

}  // namespace
