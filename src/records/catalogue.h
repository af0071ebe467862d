#pragma once

// What the portal offers around tickets: categories, downloadable files and its own facts.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/json_reader.h"

namespace vozor {

struct CategoryDto {
    std::int64_t id = 0;
    std::string name;

    bool operator==(const CategoryDto&) const = default;
};

struct FileResourceDto {
    std::int64_t id = 0;
    std::string title;
    std::optional<std::string> description;
    std::string file_name;
    std::optional<std::int64_t> size;
    std::optional<std::string> organization_name;

    bool operator==(const FileResourceDto&) const = default;
};

struct PortalInfo {
    std::optional<std::string> organization_name;
    std::optional<std::int64_t> attachment_max_file_size_mb;
    std::optional<std::string> attachment_allowed_extensions;
    std::optional<std::int32_t> attachment_max_count;

    bool operator==(const PortalInfo&) const = default;
};

// Key position in the record's table, or -1 for any other key.
int match_file_resource_dto_field(std::string_view key) noexcept;
int match_portal_info_field(std::string_view key) noexcept;

ReadResult<CategoryDto> read_category_dto(JsonCursor& c);
ReadResult<std::vector<CategoryDto>> read_category_dto_list(JsonCursor& c);
ReadResult<std::optional<std::vector<CategoryDto>>> read_optional_category_dto_list(JsonCursor& c);
ReadResult<FileResourceDto> read_file_resource_dto(JsonCursor& c);
ReadResult<std::vector<FileResourceDto>> read_file_resource_dto_list(JsonCursor& c);
ReadResult<std::optional<std::vector<FileResourceDto>>> read_optional_file_resource_dto_list(
    JsonCursor& c);
ReadResult<PortalInfo> read_portal_info(JsonCursor& c);
ReadResult<std::optional<PortalInfo>> read_optional_portal_info(JsonCursor& c);

extern template ReadResult<CategoryDto> read_body<CategoryDto>(std::string_view text);
extern template ReadResult<FileResourceDto> read_body<FileResourceDto>(std::string_view text);
extern template ReadResult<std::vector<CategoryDto>> read_body<std::vector<CategoryDto>>(
    std::string_view text);
extern template ReadResult<std::vector<FileResourceDto>> read_body<std::vector<FileResourceDto>>(
    std::string_view text);
// An object that carries none of the record's keys but some envelope key fails here, so that
// the caller goes on to read it as ApiEnvelope.
extern template ReadResult<PortalInfo> read_body<PortalInfo>(std::string_view text);

}  // namespace vozor
