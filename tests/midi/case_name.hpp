#pragma once
// Names parameterised test cases after their `what` description.
#include <cctype>
#include <string>

#include <gtest/gtest.h>

namespace sivra::midi::testing {

struct CaseName {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& param) const {
        std::string name;
        for (const char* c = param.param.what; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    }
};

} // namespace sivra::midi::testing
