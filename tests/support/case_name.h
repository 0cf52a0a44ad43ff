#pragma once

#include <gtest/gtest.h>

#include <string>

namespace rs::test {

// Names each case of a parameterised test by its `name` field.
struct CaseName {
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return info.param.name;
  }
};

}  // namespace rs::test
