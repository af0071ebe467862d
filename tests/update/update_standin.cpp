// A small program that stands in for the client in the full-update tests. It lives in a
// temporary application folder beside "version.txt".
//   update_standin install URL SHA256 VERSION [HAND_OVER_MS]
//                                              runs the install as the client does (with
//                                              its own hand-over delay unless given), then
//                                              ends (0 on success, 3 with the error on
//                                              standard error)
//   update_standin                              as started by the update script: appends
//                                              "started <version.txt>" and any report of
//                                              the last script run to "started.log"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "update/folders.h"
#include "update/install.h"
#include "update/script.h"

namespace {

std::string read_all(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace

int main(int argc, char** argv) {
    using namespace vozor::update;
    InstallSetup setup = default_install_setup();
    const std::filesystem::path app = setup.executable.parent_path();
    if ((argc == 5 || argc == 6) && std::string(argv[1]) == "install") {
        if (argc == 6) {
            setup.download.hand_over_delay = std::chrono::milliseconds(std::atoi(argv[5]));
        }
        vozor::UpdateOffer offer;
        offer.url = argv[2];
        offer.sha256 = std::string(argv[3]);
        offer.version = argv[4];
        const auto result = apply_update(offer, {}, setup);
        if (!result) {
            std::fputs(result.error().c_str(), stderr);
            return 3;
        }
        return 0;
    }
    std::ofstream log(app / "started.log", std::ios::binary | std::ios::app);
    log << "started " << read_all(app / "version.txt") << "\n";
    if (auto report = take_update_outcome(setup.updates_folder / kOutcomeName)) {
        log << "report " << *report << "\n";
    }
    return 0;
}
