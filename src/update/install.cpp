/*
 * Carries an accepted offer from download to a started update script, stopping at the first step
 * that fails. The package lands in the updates folder, is unpacked or copied into a payload folder
 * named after the version, and its program is checked there. The list of payload items and the
 * paths in ScriptRun are then written out for the script. Nothing here writes to the application's
 * folder; it is only tested for write access.
 */
#include "update/install.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "platform/ascii.h"
#include "update/feed.h"
#include "update/folders.h"
#include "update/package_download.h"
#include "update/program_check.h"
#include "update/script.h"

namespace vozor::update {
namespace {

// A download name that is one of the install's own files gets a prefix.
bool is_reserved_name(std::string_view name) {
    // Compared as prefixes, not whole names, so a payload folder of any version is covered:
    // "payload-2.zip" is saved as "download-payload-2.zip" and cannot collide with one.
    for (const std::string_view own : {kScriptName, kListName, kLockName, kOutcomeName, kBackupName,
                                       std::string_view("payload-")}) {
        if (name.starts_with(own)) {
            return true;
        }
    }
    return false;
}

std::expected<void, std::string> copy_package(const std::filesystem::path& from,
                                              const std::filesystem::path& to) {
    std::error_code ec;
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) {
        return std::unexpected("Не удалось подготовить обновление: " +
                               system_error_text(ec.value()));
    }
    return {};
}

}  // namespace

InstallSetup default_install_setup() {
    InstallSetup setup;
    std::error_code ec;
    // On an error the path comes back empty, and apply_update turns that into its first refusal.
    setup.executable = std::filesystem::read_symlink("/proc/self/exe", ec);
    setup.updates_folder = default_updates_folder();
    setup.program_pid = ::getpid();
    return setup;
}

std::expected<void, std::string> apply_update(const UpdateOffer& offer,
                                              const ProgressCallback& progress,
                                              const InstallSetup& setup) {
    if (setup.executable.empty()) {
        return std::unexpected(
            std::string("Не удалось определить путь приложения: путь программы неизвестен"));
    }
    const std::string executable_name = setup.executable.filename().native();
    if (executable_name.empty()) {
        return std::unexpected(std::string("Не удалось определить имя приложения"));
    }
    const std::filesystem::path app_folder = setup.executable.parent_path();
    if (app_folder.empty()) {
        return std::unexpected(std::string("Не удалось определить каталог приложения"));
    }
    // Replacing a file needs write permission on its folder, not on the file. Asking before the
    // download avoids fetching a package that could not be installed.
    if (::access(app_folder.c_str(), W_OK) != 0) {
        return std::unexpected("Нет прав на запись в каталог приложения " +
                               lossy_utf8(app_folder.native()) + ": " + system_error_text(errno));
    }
    if (auto made = ensure_private_folder(setup.updates_folder); !made) {
        return std::unexpected("Не удалось создать каталог обновлений: " + made.error());
    }
    std::string name = download_name(offer.url);
    if (is_reserved_name(name)) {
        name.insert(0, "download-");
    }
    if (name.empty()) {
        return std::unexpected(
            std::string("Не удалось сохранить файл обновления: в адресе нет имени файла"));
    }
    const std::filesystem::path file = setup.updates_folder / name;
    const auto package = download_package(offer, file, progress, setup.download);
    if (!package) {
        return std::unexpected(package.error());
    }

    const std::filesystem::path payload = setup.updates_folder / payload_folder_name(offer.version);
    std::error_code ec;
    // Leftovers of an earlier try at the same version would mix with the new files. A folder that
    // does not exist is no error for remove_all.
    std::filesystem::remove_all(payload, ec);
    if (ec) {
        return std::unexpected("Не удалось подготовить каталог обновления: " +
                               system_error_text(ec.value()));
    }
    std::filesystem::create_directories(payload, ec);
    if (ec) {
        return std::unexpected("Не удалось подготовить каталог обновления: " +
                               system_error_text(ec.value()));
    }
    // Either sign is enough: the name ending, in any letter case, or the signature that opens a
    // ZIP entry. A package with neither is taken as the program file itself.
    const bool zip =
        platform::lower_ascii(name).ends_with(".zip") || package->first_bytes == "PK\x03\x04";
    std::vector<PayloadItem> items;
    if (zip) {
        auto unpacked = extract_update_archive(file, payload, setup.extract);
        if (!unpacked) {
            return std::unexpected(unpacked.error());
        }
        items = std::move(*unpacked);
    } else if (auto copied = copy_package(file, payload / executable_name); !copied) {
        return copied;
    } else {
        // A bare program has no stored mode, so it is listed as executable, giving script_list the
        // same kind of items as an unpacked archive.
        items.push_back({executable_name, false, EntryMode::executable});
    }
    // symlink_status does not follow links, so a link under the program's name does not pass for a
    // file. The package must hold the program at its top level under the name the running one has;
    // a renamed executable therefore needs a package with that same new name.
    if (!std::filesystem::is_regular_file(
            std::filesystem::symlink_status(payload / executable_name))) {
        return std::unexpected("Не удалось подготовить обновление: в пакете нет файла " +
                               lossy_utf8(executable_name));
    }
    // Runs on the payload copy before the script is written, so a refused program leaves the
    // installed one as it was.
    if (auto runs = check_program(payload / executable_name, executable_name, setup.own_program);
        !runs) {
        return runs;
    }
    // The items are moved from here and must not be used afterwards; the list is what goes on to
    // the script.
    const auto list = script_list(std::move(items), executable_name);
    if (!list) {
        return std::unexpected(list.error());
    }

    // The script's own files sit beside the download in the updates folder, which is why
    // is_reserved_name keeps the download off their names.
    ScriptRun run;
    run.script = setup.updates_folder / kScriptName;
    run.program_pid = setup.program_pid;
    run.payload = payload;
    run.app_folder = app_folder;
    run.executable_name = executable_name;
    run.download = file;
    run.outcome = setup.updates_folder / kOutcomeName;
    run.backup = setup.updates_folder / kBackupName;
    run.list = setup.updates_folder / kListName;
    run.lock = setup.updates_folder / kLockName;
    run.wait_seconds = setup.script_wait_seconds;
    // The script has to be on disk before it can be started, so a failed write ends the install
    // here.
    if (auto written = write_update_script(run, *list); !written) {
        return written;
    }
    return start_update_script(run, setup.updates_folder);
}

}  // namespace vozor::update
