#pragma once
// Visitor of a variant's alternatives, one lambda each.
namespace kestrio::standin {

template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

}  // namespace kestrio::standin
