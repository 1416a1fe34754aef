// A parameterised case's name as GoogleTest accepts it: the letters and digits of its `name`.
#pragma once

#include <cctype>
#include <string>

struct CaseName {
    template <class Info>
    std::string operator()(const Info& info) const {
        std::string name;
        for (const char* c = info.param.name; *c; ++c) {
            if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
        }
        return name;
    }
};
