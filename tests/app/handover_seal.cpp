// Stores, as the program stores them, a portal address and a session signed in there into the
// current user's store (XDG_CONFIG_HOME, the Secret Service of the session bus), for the
// hand-over test's first instance: handover_seal ADDRESS ACCESS_TOKEN. Exits 0 when stored.

#include <cstdio>

#include "core/settings.h"
#include "support/direct_writes.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: handover_seal ADDRESS ACCESS_TOKEN\n");
        return 2;
    }
    const vozor::SettingsStore store = vozor::SettingsStore::for_current_user();
    vozor::AppSettings settings;
    settings.base_url = argv[1];
    vozor::AuthSession session;
    session.access_token = argv[2];
    session.refresh_token = "refresh-1";
    session.user = vozor::UserDto{.id = 5, .username = "petrov", .display_name = "Пётр"};
    if (!vozor::test::save_settings(store, settings) ||
        !vozor::test::save_session(store, session)) {
        std::fprintf(stderr, "handover_seal: the store refused the session\n");
        return 1;
    }
    return store.writer->flush(std::chrono::seconds(30)) ? 0 : 1;
}
