#pragma once

// The window in each state a user meets, with sample data on every page:
// the three sign-in forms, every page signed in, the new ticket with each
// picker open, the user menu and the message dialog (a notice, a question,
// an update download). The walk test and the AT-SPI read of the screenshot
// script show the same states. UI thread only.

#include <QString>
#include <QStringList>

#include <vector>

namespace vozor {
class MainWindow;
}

namespace vozor::test {

struct ShellState {
    QString name;
    // "role:name" of nodes the state must show in view, as access_walk.h
    // names them.
    QStringList shows;
    // Those of them that read disabled, and read-only.
    QStringList disabled;
    QStringList read_only;
    // Nodes further down the page, reached by scrolling: the bridge does not
    // report them as showing until then.
    QStringList below = {};
};

// Every state, in the order a tour shows them.
const std::vector<ShellState>& shell_states();

// Puts `window` in the named state, whatever it showed before, with the
// sample lists filled. False for an unknown name.
bool show_shell_state(MainWindow& window, const QString& name);

}  // namespace vozor::test
