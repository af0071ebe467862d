/*
 * Fetches the portal's file list and saves single files, handing the requests to run_portal_load
 * and putting the outcome into the window in its completion callback. The start-up load and the
 * user's refresh share one path and differ in a flag that decides whether files_message is
 * touched. Downloads report there in either case.
 */
#include "workflows/files.h"

#include <string>
#include <utility>
#include <vector>

#include "api/endpoints.h"
#include "workflows/row_builders.h"
#include "workflows/workflow_state.h"

namespace vozor::workflows {
namespace {

using FileList = ApiResult<std::vector<FileResourceDto>>;

void finish_files_load(MainWindow& window, FileList files, bool report) {
    // A failure returns before the rows are replaced, so the last good list stays on show.
    if (!files) {
        if (report) {
            window.set_files_message(to_qt(files.error()));
        }
        return;
    }
    std::vector<FileRowData> rows;
    rows.reserve(files->size());
    for (const FileResourceDto& file : *files) {
        rows.push_back(file_row(file));
    }
    window.set_file_rows(std::move(rows));
    if (report) {
        window.set_files_message({});
    }
}

void load_files(const AppContext& ctx, bool report) {
    // `report` is captured by value because the completion runs after this function may have
    // returned.
    run_portal_load(
        ctx, [](ApiClient& api) { return api_list_files(api); },
        [report](MainWindow& w, FileList files) {
            finish_files_load(w, std::move(files), report);
        });
}

// The file's portal path: "/files/{id}/download".
std::string download_path(qint64 id) {
    return "/files/" + std::to_string(id) + "/download";
}

}  // namespace

void start_files_load(const AppContext& ctx) {
    load_files(ctx, false);
}

void on_refresh_files(const AppContext& ctx) {
    load_files(ctx, true);
}

void on_download_file(const AppContext& ctx, qint64 id, const QString& file_name) {
    run_portal_load(
        ctx,
        [path = download_path(id), name = to_std(file_name)](ApiClient& api) {
            return api_download_file(api, path, name);
        },
        [](MainWindow& w, ApiResult<std::string> saved) {
            w.set_files_message(saved ? QStringLiteral("Файл сохранен: ") + to_qt(*saved)
                                      : to_qt(saved.error()));
        },
        Lane::transfer);
}

void register_files_handlers(AppContext& ctx) {
    auto& h = ctx.window->handlers;
    h.refresh_files.install([ctx] { on_refresh_files(ctx); });
    h.download_file.install(
        [ctx](qint64 id, const QString& file_name) { on_download_file(ctx, id, file_name); });
}

}  // namespace vozor::workflows
