// The registry entries of the interface node classes.
#include "core/eClassManager.h"
#include "ui/IE_EditNode.h"
#include "ui/IE_Lists.h"
#include "ui/IE_Radar.h"
#include "ui/IE_SimpleNode.h"

namespace {
template <class T>
void Register(const char* name) {
  ClassManager().RegisterClass(TClassRef::Of<T, TSimpleNode>(name));
}
}  // namespace

// The base classes of the chain (TSimpleNode up to TPolygonNode) and the
// desktop are not creatable by name: TMegaButton is the general control.
void RegisterNodeClasses() {
  Register<TVarNode>("TVarNode");
  Register<THotKeyNode>("THotKeyNode");
  Register<TImageNode>("TImageNode");
  Register<TLabelNode>("TLabelNode");
  Register<TEditNode>("TEditNode");
  Register<TMegaButton>("TMegaButton");
  Register<TTestPoint>("TTestPoint");
  // The heads-up lists, the radar and the tactical map.
  RegisterListClasses();
  RegisterRadarClasses();
}
