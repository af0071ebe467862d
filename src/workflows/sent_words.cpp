/*
 * Tracks where sent words stand by shifting their start with edits made before them, and gives up
 * on them for good once an edit reaches inside. The follower's copies share one slot, and
 * comparing pointers there tells the running request from an earlier one.
 */
#include "workflows/sent_words.h"

#include <utility>

namespace vozor::workflows {

SentWords::SentWords(QString text) : sent_(std::move(text)) {}

void SentWords::edited(qsizetype position, qsizetype removed, qsizetype added) {
    if (touched_) {
        return;
    }
    // Typing 5 units at the start moves the words to 5, and deleting those 5 brings them back to
    // 0, where they can be taken off again. Text typed right behind the words matches neither
    // branch.
    if (position + removed <= start_) {
        start_ += added - removed;
    } else if (position < start_ + sent_.size()) {
        touched_ = true;
    }
}

int SentWords::taken_from(const QString& current) const {
    // An editor whose text was set from outside may hold other words.
    if (!touched_ && start_ == 0 && current.startsWith(sent_)) {
        return static_cast<int>(sent_.size());
    }
    return 0;
}

std::shared_ptr<SentWords> SentWordsFollower::start(QString text) const {
    *running_ = std::make_shared<SentWords>(std::move(text));
    return *running_;
}

void SentWordsFollower::edited(qsizetype position, qsizetype removed, qsizetype added) const {
    if (*running_) {
        (*running_)->edited(position, removed, added);
    }
}

bool SentWordsFollower::end(const std::shared_ptr<SentWords>& words) const {
    if (!words || *running_ != words) {
        return false;
    }
    running_->reset();
    return true;
}

}  // namespace vozor::workflows
