// The registry entries of the interface node classes.
#include "core/eClassManager.h"
#include "ui/IE_CommandPanel.h"
#include "ui/IE_EditNode.h"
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
  // The heads-up panels the scripts make by class name.
  Register<TCommandPanel>("TCommandPanel");
}
