// Named performance counters: the accumulated time of repeated work.
#pragma once
#include <cstdint>
#include <string>

#include "core/eClasses.h"

class IPerfomanceCounter {
 public:
  virtual void Reset() = 0;
  // The performance-counter value into the caller's stamp.
  virtual void Start(int64_t& stamp) = 0;
  // Adds the microseconds since the stamp and counts one interval.
  virtual void Stop(int64_t stamp) = 0;
  virtual float GetTime() = 0;
  // "  name[count](frame):<tab>time" to the engine log.
  virtual void WriteToLog() = 0;

 protected:
  ~IPerfomanceCounter() = default;
};

class PerfomanceCounterClass : public TEngineObject, public IPerfomanceCounter {
 public:
  explicit PerfomanceCounterClass(std::string name) : name_(std::move(name)) {}
  const char* ClassName() const override { return "PerfomanceCounterClass"; }
  void Reset() override;
  void Start(int64_t& stamp) override;
  void Stop(int64_t stamp) override;
  float GetTime() override { return time_; }
  void WriteToLog() override;
  int32_t GetCount() const { return count_; }
  const std::string& Name() const { return name_; }
  // The engine-log line WriteToLog adds.
  std::string LogLine() const;

 private:
  float time_ = 0.0f;
  int32_t count_ = 0;
  std::string name_;
};
