#pragma once

// The check that a package's executable is a program this machine runs: an ELF file of the
// running program's class, byte order and machine, whole enough to be loaded. Plain C++.

#include <expected>
#include <filesystem>
#include <string>

namespace vozor::update {

// Refuses `file`, the package's `executable_name`, unless it is an executable, or a
// position-independent one with an interpreter, for the class, byte order and machine of
// `own_program` (the build's own when that cannot be read), whose program headers and
// loaded segments all lie inside the file, with an entry point. The error is the user's text.
std::expected<void, std::string> check_program(const std::filesystem::path& file,
                                               const std::string& executable_name,
                                               const std::filesystem::path& own_program);

}  // namespace vozor::update
