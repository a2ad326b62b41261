// The service dispatcher engine_Serv: the one road from the interface
// scripts (keys, buttons, menus) to the running game.
#pragma once
#include <string>
#include <vector>

#include <lua5.1/lua.hpp>

// The call as the dispatcher holds it: the service, the command and the
// parameters as texts (service and command upper-cased). Every call holds its
// own, so a command whose effect runs script code that calls engine_Serv
// again leaves the outer call's texts as they were.
struct ServCall {
  static constexpr int kSlots = 101;
  std::vector<std::string> p;  // slot 0 service, 1 command, 2.. parameters
  int count = 0;               // arguments of the call, service and command included
  std::vector<std::string> results;
  // Parameter i from 1; beyond the call's arguments the empty text.
  const std::string& P(int i) const;
};

// The fault text: "engine_Serv fault - " message, the service, command,
// argument count and, for more than two arguments, every parameter quoted.
std::string ServFaultText(const ServCall& call, const std::string& message);
// Reports the fault text with "mhl": the game ends.
void ServFault(const ServCall& call, const std::string& message);
// Routes one call whose service and command are upper-cased already (as
// engine_Serv reads them); results are appended to call.results. Faults raise
// EServFault (the table's texts) or any other exception ("critical error").
void ServDispatch(ServCall& call);
int engine_Serv(lua_State* L);
