#pragma once
// A failed check or download; what() is the description given by the layer
// that failed (HTTP client, TLS, file system, number conversion).

#include <stdexcept>

namespace update {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace update
