// Engine objects that save registered fields of their own memory as
// hexadecimal text and load them back.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/eClasses.h"

// A text stream of saved objects: saving appends, loading reads on from the
// position.
struct TStringStream {
  std::string text;
  size_t position = 0;
};

// Saved form of one object: per field, in registration order, 8 upper-case
// hexadecimal digits of the byte count, then each byte as 2 digits.
class TSaveDataClass : public TEngineObject {
 public:
  struct InitTag {};
  static constexpr InitTag kInit{};
  // The plain constructor is not to be used: it ends the game with a report.
  TSaveDataClass();
  // The object with no stream and no fields.
  explicit TSaveDataClass(InitTag);
  const char* ClassName() const override { return "TSaveDataClass"; }

  // Adds a raw field of size bytes at the address.
  void RegisterData(void* address, uint32_t size);
  size_t FieldCount() const { return fields_.size(); }

  virtual void SaveToString(TStringStream& stream);
  // Reads every field, or none: an empty stream, a damaged text or a stored
  // count that differs from the field's size ends the game with a report
  // and leaves the fields as they were (false).
  virtual bool LoadFromString(TStringStream& stream);

 protected:
  ~TSaveDataClass() override = default;

 private:
  enum : uint32_t { kRawMemory = 6 };
  struct Field {
    void* address;
    uint32_t size;
    uint32_t kind;
  };
  TStringStream* stream_ = nullptr;
  std::vector<Field> fields_;
};
