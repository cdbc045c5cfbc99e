// A value that is reached only under its own mutex: the lock and what it
// guards are one object, so "called with the lock held" is a type.
//
//   Guarded<std::set<std::string>> names;
//   names.lock()->insert("a");                       // locked for the statement
//   bool has = names.with([](auto& s) { return s.contains("a"); });
//   { auto held = names.lock(); held->erase("a"); }  // locked for the scope
//   void add(Guarded<Set>::Locked& held);            // only with the lock held
#pragma once

#include <mutex>
#include <utility>

template <class T>
class Guarded {
 public:
  // The value with its lock held, for as long as this handle lives.
  class Locked {
   public:
    T& operator*() const { return *value_; }
    T* operator->() const { return value_; }

   private:
    friend class Guarded;
    Locked(std::mutex& mu, T& value) : lock_(mu), value_(&value) {}
    std::unique_lock<std::mutex> lock_;
    T* value_;
  };

  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  Locked lock() { return Locked(mu_, value_); }

  // Runs f on the value under the lock and gives what f gives.
  template <class F>
  decltype(auto) with(F&& f) {
    std::lock_guard hold(mu_);
    return std::forward<F>(f)(value_);
  }

 private:
  std::mutex mu_;
  T value_{};
};
