// The registry entries of the interface node classes, and the classes
// whose tick is their timers alone.
#include <type_traits>
#include <typeinfo>

#include "core/eClassManager.h"
#include "ui/IE_CommandPanel.h"
#include "ui/IE_EditNode.h"
#include "ui/IE_HelperBars.h"
#include "ui/IE_Indicator.h"
#include "ui/IE_Lists.h"
#include "ui/IE_ObjectNode.h"
#include "ui/IE_OpacityNode.h"
#include "ui/IE_PolygonNode.h"
#include "ui/IE_Radar.h"
#include "ui/IE_SimpleNode.h"
#include "ui/IE_TitleNode.h"
#include "ui/IE_Variator.h"
#include "ui/IE_ViewportNode.h"

namespace {
template <class T>
void Register(const char* name) {
  ClassManager().RegisterClass(TClassRef::Of<T, TSimpleNode>(name));
}

// The class that declares a member function.
template <class M>
struct MemberOf;
template <class C, class R, class... A>
struct MemberOf<R (C::*)(A...)> {
  using type = C;
};
template <class C, class R, class... A>
struct MemberOf<R (C::*)(A...) const> {
  using type = C;
};

// A class whose Tick is declared where its TimersRunning is: the timers
// that function names are all its Tick runs.
template <class T>
constexpr bool kTickIsTimers = std::is_same_v<typename MemberOf<decltype(&T::Tick)>::type,
                                              typename MemberOf<decltype(&T::TimersRunning)>::type>;

template <class... T>
bool OneOf(const std::type_info& type) {
  static_assert((kTickIsTimers<T> && ...), "a class with a Tick of its own says which timers run");
  return ((type == typeid(T)) || ...);
}
}  // namespace

bool TickIsTimersAlone(const std::type_info& nodeClass) {
  return OneOf<TSensNode, TScriptNode, THotKeyNode, TVarNode, TRectNode, TOpacityNode, TFlashNode, TObjectNode,
               TTransformNode, TPolygonNode, TImageNode, TLabelNode, TEditNode, TMegaButton, TListNode, TEnemyList,
               TFriendList, TTargetList, TMissionList>(nodeClass);
}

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
  // Timed widgets and variators.
  Register<TTitleNode>("TTitleNode");
  Register<TTypeNode>("TTypeNode");
  Register<TNoiseGenerator>("TNoiseGenerator");
  Register<TVarLeft>("TVarLeft");
  Register<TVarTop>("TVarTop");
  Register<TVarWidth>("TVarWidth");
  Register<TVarHeight>("TVarHeight");
  Register<TVarOpacity>("TVarOpacity");
  Register<TVarAngle>("TVarAngle");
  Register<TVarImageLeft>("TVarImageLeft");
  Register<TVarImageTop>("TVarImageTop");
  Register<TVarImageWidth>("TVarImageWidth");
  Register<TVarImageHeight>("TVarImageHeight");
  Register<TVarColor>("TVarColor");
  Register<TVarFrameColor>("TVarFrameColor");
  Register<TVarImageColor>("TVarImageColor");
  Register<TVarTextColor>("TVarTextColor");
  Register<TVarFontSize>("TVarFontSize");
  Register<TVarFOV>("TVarFOV");
  // The heads-up value bars, labels, lamps and clock.
  Register<TActiveHelperBar>("TActiveHelperBar");
  Register<TAHObjParamBar>("TAHObjParamBar");
  Register<TAHObjComplexParamBar>("TAHObjComplexParamBar");
  Register<TAHSpeed>("TAHSpeed");
  Register<TAHRange>("TAHRange");
  Register<TFragCounterNode>("TFragCounterNode");
  Register<TTargetedCounterNode>("TTargetedCounterNode");
  Register<TDistanceNode>("TDistanceNode");
  Register<TGamePropertyNode>("TGamePropertyNode");
  Register<TIndicator>("TIndicator");
  Register<TGameTimer>("TGameTimer");
  Register<TViewportNode>("TViewportNode");
  Register<TVideoNode>("TVideoNode");
  // The heads-up panels the scripts make by class name.
  Register<TCommandPanel>("TCommandPanel");
  // The heads-up lists, the radar and the tactical map.
  RegisterListClasses();
  RegisterRadarClasses();
}
