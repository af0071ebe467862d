#pragma once

// Answers of a portal for the signed-in user "ivanov", as test handlers send them.

#include <string>

namespace vozor::test {

inline constexpr const char* kUserJson =
    R"({"id":7,"username":"ivanov","displayName":"Иван Иванов","email":"ivanov@example.ru","role":"user","roles":["user"]})";

inline std::string auth_json(const std::string& access, const std::string& refresh) {
    return R"({"accessToken":")" + access + R"(","refreshToken":")" + refresh + R"(","user":)" +
           kUserJson + "}";
}

}  // namespace vozor::test
