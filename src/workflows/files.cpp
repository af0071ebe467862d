#include "workflows/files.h"

#include <optional>
#include <utility>
#include <vector>

#include "api/endpoints.h"
#include "workflows/rows.h"
#include "workflows/workflow_state.h"

namespace vozor::workflows {
namespace {

void finish_files_load(MainWindow& window, std::optional<std::vector<FileResourceDto>> files) {
    std::vector<FileRowData> rows;
    if (files) {
        rows.reserve(files->size());
        for (const FileResourceDto& file : *files) {
            rows.push_back(file_row(file));
        }
    }
    window.set_file_rows(std::move(rows));
}

}  // namespace

void start_files_load(const AppContext& ctx) {
    run_portal_load(
        ctx, [](ApiClient& api) { return value_of(api_list_files(api)); },
        [](MainWindow& w, std::optional<std::vector<FileResourceDto>> files) {
            finish_files_load(w, std::move(files));
        });
}

void register_files_handlers(AppContext& ctx) {
    auto& h = ctx.window->handlers;
    h.refresh_files.install([ctx] { start_files_load(ctx); });
}

}  // namespace vozor::workflows
