// Sets one of the program's test seams (the Set...ForTesting functions) for the life of a scope
// and gives it back its normal value at the end, however the test ends:
//
//   test_support::TestSeam timeouts(net::SetTimeoutsForTesting, net::Timeouts{...});
//   test_support::TestSeam ticks(SetTickSourceForTesting, &FakeTicks);
//
// The normal value is the setter's empty value (nullopt, nullptr, an empty function, false)
// unless one is given.
#pragma once

#include <utility>

namespace test_support {

template <class Value>
class [[nodiscard]] TestSeam {
 public:
  using Setter = void (*)(Value);
  TestSeam(Setter set, Value value, Value normal = Value())
      : set_(set), normal_(std::move(normal)) {
    set_(std::move(value));
  }
  ~TestSeam() { set_(std::move(normal_)); }
  TestSeam(const TestSeam&) = delete;
  TestSeam& operator=(const TestSeam&) = delete;

 private:
  Setter set_;
  Value normal_;
};

// The value given is converted to the setter's parameter type.
template <class Value, class Given>
TestSeam(void (*)(Value), Given) -> TestSeam<Value>;
template <class Value, class Given, class Normal>
TestSeam(void (*)(Value), Given, Normal) -> TestSeam<Value>;

}  // namespace test_support
