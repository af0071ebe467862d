#pragma once

// The words a request took from an editor (a comment, a new ticket's
// subject or description), followed through the user's edits of that editor
// while the request runs: each edit tells its place, so where the sent words
// stand and whether an edit touched them is known. Once the request has
// used them, only words still untouched at the editor's start are taken
// off; whatever else the user typed stays. UI thread.

#include <QString>

#include <memory>

namespace vozor::workflows {

class SentWords {
public:
    explicit SentWords(QString text);

    // An edit of the user: at `position`, `removed` UTF-16 units of the
    // editor's text gave way to `added` units. An edit before the sent words
    // moves them; one that removes any of them or inserts between two of
    // them touches them.
    void edited(qsizetype position, qsizetype removed, qsizetype added);

    // How many units to take off the start of `current`, the editor's text
    // now: all of the sent words while they stand untouched there, else 0.
    int taken_from(const QString& current) const;

private:
    QString sent_;
    qsizetype start_ = 0;  // of the sent words in the editor's text
    bool touched_ = false;
};

// The running request's words of one editor: a request that starts takes the
// editor's words, the user's edits of the editor are told to them while it
// runs, and its end stops the following when it is still the running one.
// Copies share one follower. UI thread.
class SentWordsFollower {
public:
    // A request took `text` from the editor: its words are followed from now
    // on, in place of any earlier request's.
    std::shared_ptr<SentWords> start(QString text) const;

    // An edit of the editor (SentWords::edited), told to the running
    // request's words.
    void edited(qsizetype position, qsizetype removed, qsizetype added) const;

    // The request that took `words` ended: whether they were still the ones
    // followed, which then they no longer are.
    bool end(const std::shared_ptr<SentWords>& words) const;

private:
    std::shared_ptr<std::shared_ptr<SentWords>> running_ =
        std::make_shared<std::shared_ptr<SentWords>>();
};

}  // namespace vozor::workflows
