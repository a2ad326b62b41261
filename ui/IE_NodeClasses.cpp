// The registry entries of the interface node classes.
#include "core/eClassManager.h"
#include "ui/IE_EditNode.h"
#include "ui/IE_SimpleNode.h"

namespace {
template <class T>
void Register(const char* name) {
  ClassManager().RegisterClass(TClassRef::Of<T, TSimpleNode>(name));
}
}  // namespace

void RegisterNodeClasses() {
  Register<TSimpleNode>("TSimpleNode");
  Register<TSensNode>("TSensNode");
  Register<TScriptNode>("TScriptNode");
  Register<TVarNode>("TVarNode");
  Register<THotKeyNode>("THotKeyNode");
  Register<TRectNode>("TRectNode");
  Register<TOpacityNode>("TOpacityNode");
  Register<TFlashNode>("TFlashNode");
  Register<TObjectNode>("TObjectNode");
  Register<TTransformNode>("TTransformNode");
  Register<TPolygonNode>("TPolygonNode");
  Register<TImageNode>("TImageNode");
  Register<TLabelNode>("TLabelNode");
  Register<TEditNode>("TEditNode");
  Register<TMegaButton>("TMegaButton");
  Register<TTestPoint>("TTestPoint");
}
