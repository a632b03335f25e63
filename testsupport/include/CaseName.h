#pragma once

#include <string>

#include <gtest/gtest.h>

// Names each instance of a parameterised test after the `name` field of its
// case, so a failure reads "Suite/Tree.Case/ProductOfSum" rather than "/5".
struct CaseName {
    template <class Case>
    std::string operator()(const testing::TestParamInfo<Case>& info) const {
        return info.param.name;
    }
};
