// The class registry: classes named by data tables and scripts are found by
// name and made through their registered constructor.
#pragma once
#include <string>
#include <typeindex>
#include <utility>
#include <deque>

// A class reference: the class name and its constructor. The constructor is
// kept with its signature; Create answers null when asked with another one.
class TClassRef {
 public:
  template <class Base, class... Args>
  TClassRef(std::string name, Base* (*create)(Args...))
      : name_(std::move(name)),
        signature_(typeid(Base * (*)(Args...))),
        create_(reinterpret_cast<void (*)()>(create)) {}

  // The reference of class T made through new T(args...), seen as Base.
  template <class T, class Base, class... Args>
  static TClassRef Of(std::string name) {
    Base* (*create)(Args...) = [](Args... args) -> Base* { return new T(args...); };
    return TClassRef(std::move(name), create);
  }

  const std::string& ClassName() const { return name_; }
  // Whether the constructor makes a Base from Args (Create would answer).
  template <class Base, class... Args>
  bool Makes() const {
    return signature_ == std::type_index(typeid(Base * (*)(Args...)));
  }

  template <class Base, class... Args>
  Base* Create(Args... args) const {
    if (signature_ != std::type_index(typeid(Base * (*)(Args...)))) return nullptr;
    return reinterpret_cast<Base* (*)(Args...)>(create_)(args...);
  }

 private:
  std::string name_;
  std::type_index signature_;
  void (*create_)();
};

class TClassManager {
 public:
  // Adds the class under its name; a name already present (in any case)
  // keeps its first registration. True when added.
  bool RegisterClass(const TClassRef& ref);
  // The class registered under the name, in any case. An unknown name ends
  // the game with a report.
  const TClassRef* FindClass(const std::string& name) const;
  // Null for an unknown name, without a report.
  const TClassRef* Lookup(const std::string& name) const;
  size_t Count() const { return classes_.size(); }
  // The classes in the order of their registration.
  const std::deque<TClassRef>& Classes() const { return classes_; }

 private:
  std::deque<TClassRef> classes_;  // stable addresses: the registry only grows
};

TClassManager& ClassManager();
