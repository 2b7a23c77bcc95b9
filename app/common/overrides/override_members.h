#pragma once

// The read and write of an override field that edits one member of its section model.

#include <functional>

namespace ov {

template <class M, class V>
std::function<V(const M&)> memberRead(V M::*member) {
  return [member](const M& model) { return model.*member; };
}

// A copy of the model with only that member replaced.
template <class M, class V>
std::function<M(const M&, const V&)> memberWrite(V M::*member) {
  return [member](const M& model, const V& value) {
    M out = model;
    out.*member = value;
    return out;
  };
}

}  // namespace ov
