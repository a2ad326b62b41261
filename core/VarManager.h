// Named lists of typed variables: "ini", "sp" and "ie". Names are found
// without regard to case. A stored value keeps the type it was put with (the
// console converts to the declared type before it puts); the typed readers
// convert whatever is stored.
#pragma once
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "platform/d3dx9math.h"

enum TVarType : int { vtInteger = 3, vtSingle = 4, vtBoolean = 11, vtString = 256 };

// A variant value: empty, integer, single, boolean or text.
using TVarValue = std::variant<std::monostate, int32_t, float, bool, std::string>;

std::string VarToText(const TVarValue& v);
bool VarIsEmpty(const TVarValue& v);

class TVarList {
 public:
  // The new list joins the list of all variable lists; it leaves it when destroyed.
  explicit TVarList(const std::string& name);
  ~TVarList();
  TVarList(const TVarList&) = delete;
  TVarList& operator=(const TVarList&) = delete;
  const std::string& Name() const { return name_; }

  void Declare(const std::string& name, int typeCode, void* bound = nullptr);
  void DeclareVector(const std::string& name, const D3DXVECTOR3& v);
  bool Exists(const std::string& name) const;
  TVarValue Get(const std::string& name) const;
  void Put(const std::string& name, const TVarValue& value);
  D3DXVECTOR3 GetVector(const std::string& name) const;
  void PutVector(const std::string& name, const D3DXVECTOR3& v);

  // Typed readers: integers from singles round halves to even, true is -1,
  // texts are read as numbers (0 when they are none).
  int32_t GetInt(const std::string& name) const;
  float GetFloat(const std::string& name) const;
  bool GetBool(const std::string& name) const;
  std::string GetText(const std::string& name) const;

  // Names in the list's own (sorted) order.
  std::vector<std::string> Names() const;

 private:
  int Find(const std::string& name) const;  // index into values_, -1 when absent
  std::string name_;
  struct Entry {
    std::string name;
    int index;
  };
  std::vector<Entry> names_;  // sorted without regard to case
  std::vector<TVarValue> values_;
  std::vector<void*> bound_;
};

// Value conversions of the typed readers.
int32_t VarToInt(const TVarValue& v);
float VarToFloat(const TVarValue& v);
bool VarToBool(const TVarValue& v);

// Creates the three lists with their variables and defaults (runs before the program body).
void VarManagerInit();
// All lists in creation order ("sp", "ie", "ini").
const std::vector<TVarList*>& AllVarLists();
TVarList& IniVars();
TVarList& SpVars();
TVarList& IeVars();
